#pragma once
// What the scene-graph walk calls for every live, shown node it reaches.
class CQuorinMatrix;
class CQuorinSceneNode;

class CQuorinNodeVisitor
{
public:
    virtual ~CQuorinNodeVisitor() = default;
    // worldMatrix is the node's accumulated placement; it belongs to the walk and is valid
    // only during the call.
    virtual void Visit(CQuorinSceneNode* node, const CQuorinMatrix* worldMatrix) = 0;
};
