#pragma once
// The type bits of the document's entity kinds. Each kind is filed in its own table of the
// document; bits are combined into masks where an operation takes a set of kinds.

enum EQuorinEntityType : int
{
    eQuorinTypeNone = 0,
    eQuorinType3DObject = 1,
    eQuorinTypeCamera = 2,
    eQuorinTypeMaterial = 4,
    eQuorinTypeGeometry = 8,
    eQuorinTypePolygonsTable = 16,
    eQuorinTypeTextureCoordinatesTable = 32,
    eQuorinTypeTransform = 64,
    eQuorinTypeVerticiesNormalsTable = 128,
    eQuorinTypeVerticiesTable = 256,
    eQuorinTypeImage = 512,
    eQuorinTypeTransformNode = 1024,
    eQuorinTypeDocumentInstance = 2048,
    eQuorinTypeDecal = 4096,
    eQuorinTypeLight = 8192,
    eQuorinTypeBSpline = 0x4000,
    eQuorinTypeLightSource = 0x8000,
    eQuorinTypeChar3D = 0x10000,
    eQuorinTypeString3D = 0x20000,
    eQuorinTypeString3DInfo = 0x40000,
};
