// Writes the 3DM fixtures of the reading layer's tests and, beside each, an oracle JSON of
// what rhino3dm itself reads back from that file. Run by hand (CI never does):
//   npm install rhino3dm@8.35.0 && node make_fixtures.js [surfaces | converter]
// UUIDs are random at every run, so the oracles must be regenerated with their files.
'use strict';
const fs = require('fs');
const path = require('path');
const rhino3dm = require('rhino3dm');

const outDir = __dirname;

function colour(r, g, b, a = 255) { return { r, g, b, a }; }

function addLayer(file, name, c, visible) {
  const layer = new rhino.Layer();
  layer.name = name;
  layer.color = c;
  layer.visible = visible;
  return file.layers().add(layer);
}

let rhino;

function smallMesh() {
  const mesh = new rhino.Mesh();
  const v = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [2, 0.5, 0.25]];
  for (const p of v) mesh.vertices().add(p[0], p[1], p[2]);
  mesh.faces().addQuadFace(0, 1, 2, 3);
  mesh.faces().addTriFace(1, 4, 2);
  for (let i = 0; i < v.length; ++i) mesh.normals().add(0, 0.6, 0.8);
  const tc = [[0, 0], [1, 0], [1, 1], [0, 1], [0.5, 0.25]];
  for (const t of tc) mesh.textureCoordinates().add(t[0], t[1]);
  return mesh;
}

// A grid big enough that its arrays are deflated and its faces need 2-byte indices.
function gridMesh(n) {
  const mesh = new rhino.Mesh();
  for (let i = 0; i < n; ++i)
    for (let j = 0; j < n; ++j) mesh.vertices().add(i * 0.5, j * 0.25, Math.sin(i + j) * 0.125);
  for (let i = 0; i + 1 < n; ++i)
    for (let j = 0; j + 1 < n; ++j)
      mesh.faces().addQuadFace(i * n + j, (i + 1) * n + j, (i + 1) * n + j + 1, i * n + j + 1);
  for (let k = 0; k < n * n; ++k) mesh.vertexColors().add((k * 7) % 256, (k * 13) % 256, (k * 29) % 256);
  return mesh;
}

function triangle(z) {
  const mesh = new rhino.Mesh();
  mesh.vertices().add(0, 0, z);
  mesh.vertices().add(1, 0, z);
  mesh.vertices().add(0, 1, z);
  mesh.faces().addTriFace(0, 1, 2);
  return mesh;
}

function attributes(props) {
  const a = new rhino.ObjectAttributes();
  Object.assign(a, props);
  return a;
}

function translation(x, y, z) { return rhino.Transform.translationXYZ(x, y, z); }

// Adds the view 'Persp' looking from (10, -20, 5) at the origin; returns its viewport.
function addPerspectiveView(file) {
  const persp = new rhino.ViewInfo();
  persp.name = 'Persp';
  const vp = persp.getViewport();
  vp.changeToPerspectiveProjection(50, true, 50);
  vp.setCameraLocation([10, -20, 5]);
  vp.setCameraDirection([-10, 20, -5]);
  vp.setCameraUp([0, 0, 1]);
  persp.setViewport(vp);
  file.views().add(persp);
  return vp;
}

// Scene: layers, materials, meshes of every mode and material source, nested blocks, views.
function makeScene() {
  const file = new rhino.File3dm();
  addLayer(file, 'Visible', colour(10, 20, 30), true);
  addLayer(file, 'Hidden', colour(200, 0, 0), false);

  const red = new rhino.Material();
  red.name = 'RedMat';
  red.ambientColor = colour(1, 2, 3);
  red.diffuseColor = colour(255, 0, 0);
  red.specularColor = colour(250, 251, 252);
  red.emissionColor = colour(4, 5, 6);
  red.transparency = 0.25;
  red.setBitmapTextureFilename('C:/tex/diffuse.png');
  red.setBumpTextureFilename('bump.png');
  red.setTransparencyTextureFilename('alpha.png');
  file.materials().add(red);
  const green = new rhino.Material();
  green.diffuseColor = colour(0, 200, 0);
  file.materials().add(green);

  file.objects().addMesh(smallMesh(), attributes({
    name: 'SmallMesh', layerIndex: 0, materialIndex: 0,
    materialSource: rhino.ObjectMaterialSource.MaterialFromObject }));
  file.objects().addMesh(gridMesh(20), attributes({
    layerIndex: 0, mode: rhino.ObjectMode.Hidden,
    colorSource: rhino.ObjectColorSource.ColorFromObject, objectColor: colour(11, 22, 33) }));
  file.objects().addMesh(triangle(0), attributes({ layerIndex: 1 }));
  file.objects().addMesh(triangle(1), attributes({
    layerIndex: 0, mode: rhino.ObjectMode.Locked, materialIndex: 1,
    materialSource: rhino.ObjectMaterialSource.MaterialFromParent }));

  // Blocks: Inner holds a mesh; Outer holds a reference to Inner moved by (0, 0, 2).
  const inner = file.instanceDefinitions().add('Inner', 'inner block', '', '', [0, 0, 0],
    [triangle(3)], [attributes({ layerIndex: 0 })]);
  const innerId = file.instanceDefinitions().get(inner).id;
  const outer = file.instanceDefinitions().add('Outer', '', '', '', [0, 0, 0],
    [new rhino.InstanceReference(innerId, translation(0, 0, 2)), triangle(4)],
    [attributes({ layerIndex: 0 }), attributes({ layerIndex: 0 })]);
  const outerId = file.instanceDefinitions().get(outer).id;
  file.objects().addInstanceObject(new rhino.InstanceReference(outerId, translation(10, 0, 0)),
    attributes({ layerIndex: 0 }));

  const vp = addPerspectiveView(file);
  const top = new rhino.ViewInfo();
  top.name = 'Top';
  top.setViewport(rhino.ViewportInfo.defaultTop());
  file.views().add(top);
  const named = new rhino.ViewInfo();
  named.name = 'Named';
  named.setViewport(vp);
  file.namedViews().add(named);
  return file;
}

// A block whose member refers to a definition the file does not hold.
function makeBadRef() {
  const file = new rhino.File3dm();
  addLayer(file, 'Default', colour(0, 0, 0), true);
  const missing = '11111111-2222-3333-4444-555555555555';
  const dangling = file.instanceDefinitions().add('Dangling', '', '', '', [0, 0, 0],
    [new rhino.InstanceReference(missing, translation(1, 0, 0))], [attributes({ layerIndex: 0 })]);
  file.objects().addInstanceObject(
    new rhino.InstanceReference(file.instanceDefinitions().get(dangling).id, translation(0, 1, 0)),
    attributes({ layerIndex: 0 }));
  return file;
}

// A box B-rep whose faces carry render meshes.
function makeBrep() {
  const file = new rhino.File3dm();
  addLayer(file, 'Default', colour(1, 2, 3), true);
  const box = rhino.Brep.createFromBoundingBox(new rhino.BoundingBox([0, 0, 0], [2, 3, 1]));
  const faces = box.faces();
  for (let i = 0; i < faces.count; ++i) {
    const face = faces.get(i);
    const m = new rhino.Mesh();
    m.vertices().add(i, 0, 0);
    m.vertices().add(i + 1, 0, 0);
    m.vertices().add(i + 1, 1, 0);
    m.vertices().add(i, 1, 0);
    m.faces().addQuadFace(0, 1, 2, 3);
    face.setMesh(m, rhino.MeshType.Render);
  }
  file.objects().addBrep(box, attributes({ layerIndex: 0 }));
  return file;
}

function c4(c) { return [c.r, c.g, c.b, c.a]; }
function arr(list) { return Array.from(list); }

function meshOracle(mesh) {
  const o = { vertices: [], faces: [], normals: [], textureCoordinates: [], colors: [] };
  const vs = mesh.vertices();
  for (let i = 0; i < vs.count; ++i) o.vertices.push(arr(vs.get(i)));
  const fs_ = mesh.faces();
  for (let i = 0; i < fs_.count; ++i) o.faces.push(arr(fs_.get(i)));
  const ns = mesh.normals();
  for (let i = 0; i < ns.count; ++i) o.normals.push(arr(ns.get(i)));
  const ts = mesh.textureCoordinates();
  for (let i = 0; i < ts.count; ++i) o.textureCoordinates.push(arr(ts.get(i)));
  const cs = mesh.vertexColors();
  for (let i = 0; i < cs.count; ++i) o.colors.push(c4(cs.get(i)));
  return o;
}

function xformRows(x) {
  const rows = [];
  for (let i = 0; i < 4; ++i) {
    const row = [];
    for (let j = 0; j < 4; ++j) row.push(x[`m${i}${j}`]);
    rows.push(row);
  }
  return rows;
}

function viewportOracle(vp) {
  return {
    isPerspective: vp.isPerspectiveProjection,
    isParallel: vp.isParallelProjection,
    cameraLocation: arr(vp.cameraLocation),
    cameraDirection: arr(vp.cameraDirection),
    cameraUp: arr(vp.cameraUp),
    frustum: vp.getFrustum(),
    screenPort: arr(vp.screenPort),
    screenPortAspect: vp.screenPortAspect,
    cameraAngle: vp.cameraAngle,
  };
}

function oracle(file) {
  const o = { layers: [], materials: [], objects: [], instanceDefinitions: [], views: [], namedViews: [] };
  const layers = file.layers();
  for (let i = 0; i < layers.count; ++i) {
    const l = layers.get(i);
    o.layers.push({ name: l.name, color: c4(l.color), visible: l.visible, id: l.id,
      renderMaterialIndex: l.renderMaterialIndex });
  }
  const mats = file.materials();
  for (let i = 0; i < mats.count; ++i) {
    const m = mats.get(i);
    const tex = [];
    const textures = m.getTextures ? m.getTextures() : null;
    for (const [kind, getter] of [['bitmap', 'getBitmapTexture'], ['bump', 'getBumpTexture'],
      ['transparency', 'getTransparencyTexture']]) {
      const t = m[getter]();
      if (t) tex.push({ kind, fileName: t.fileName, enabled: t.enabled, type: t.textureType.value });
    }
    o.materials.push({ name: m.name, id: m.id, ambient: c4(m.ambientColor), diffuse: c4(m.diffuseColor),
      specular: c4(m.specularColor), emission: c4(m.emissionColor), transparency: m.transparency,
      textures: tex });
  }
  const objs = file.objects();
  for (let i = 0; i < objs.count; ++i) {
    const obj = objs.get(i);
    const a = obj.attributes();
    const g = obj.geometry();
    const entry = {
      id: a.id, name: a.name, layerIndex: a.layerIndex, materialIndex: a.materialIndex,
      materialSource: a.materialSource.value, mode: a.mode.value, colorSource: a.colorSource.value,
      objectColor: c4(a.objectColor), visible: a.visible, objectType: g.objectType.value,
    };
    if (g instanceof rhino.Mesh) entry.mesh = meshOracle(g);
    if (g instanceof rhino.InstanceReference) {
      entry.parentIdefId = g.parentIdefId;
      entry.xform = xformRows(g.xform);
    }
    if (g instanceof rhino.Brep) {
      entry.faces = [];
      const faces = g.faces();
      for (let f = 0; f < faces.count; ++f) {
        const m = faces.get(f).getMesh(rhino.MeshType.Render);
        entry.faces.push(m ? meshOracle(m) : null);
      }
    }
    o.objects.push(entry);
  }
  const idefs = file.instanceDefinitions();
  for (let i = 0; i < idefs.count; ++i) {
    const d = idefs.get(i);
    o.instanceDefinitions.push({ id: d.id, name: d.name, members: arr(d.getObjectIds()) });
  }
  const views = file.views();
  for (let i = 0; i < views.count; ++i) {
    const v = views.get(i);
    o.views.push({ name: v.name, viewport: viewportOracle(v.getViewport()) });
  }
  const named = file.namedViews();
  for (let i = 0; i < named.count; ++i) {
    const v = named.get(i);
    o.namedViews.push({ name: v.name, viewport: viewportOracle(v.getViewport()) });
  }
  return o;
}

// Surfaces and B-reps without meshes: what the grid mesher of the reading layer must mesh.
function makeSurfaces() {
  const file = new rhino.File3dm();
  addLayer(file, 'Default', colour(1, 2, 3), true);
  const add = (g) => file.objects().add(g, attributes({ layerIndex: 0 }));
  add(new rhino.PlaneSurface(rhino.Plane.worldXY(), [0, 2], [0, 3]));
  add(rhino.NurbsSurface.createFromSphere(new rhino.Sphere([1, 2, 3], 2)));
  const zAxis = new rhino.Line([0, 0, 0], [0, 0, 1]);
  // A cone over half a turn: its tip lies on the axis.
  add(rhino.RevSurface.create(new rhino.LineCurve([0, 0, 2], [1.5, 0, 0]), zAxis, 0, Math.PI));
  // A half circle from pole to pole turned a full turn.
  const arc = rhino.ArcCurve.createFromArc(new rhino.Arc(new rhino.Circle(1), Math.PI));
  arc.rotate(Math.PI / 2, [1, 0, 0], [0, 0, 0]);
  arc.rotate(Math.PI / 2, [0, 1, 0], [0, 0, 0]);
  add(rhino.RevSurface.create(arc, zAxis, 0, 2 * Math.PI));
  file.objects().addExtrusion(rhino.Extrusion.create(new rhino.Circle(1.5).toNurbsCurve(), 2, false),
                              attributes({ layerIndex: 0 }));
  // Cubic in both directions, three spans in u and two in v.
  const ns = rhino.NurbsSurface.create(3, false, 4, 4, 6, 5);
  [0, 0, 0, 1, 2, 3, 3, 3].forEach((k, i) => ns.knotsU().set(i, k));
  [0, 0, 0, 1.5, 3, 3, 3].forEach((k, i) => ns.knotsV().set(i, k));
  for (let i = 0; i < 6; ++i)
    for (let j = 0; j < 5; ++j) ns.points().set(i, j, [i, j * 0.75, Math.sin(i * 1.3 + j * 0.7), 1]);
  add(ns);
  // A polyline turned a quarter turn, and two lines joined in a polycurve turned a full turn
  // from pole to pole.
  add(rhino.RevSurface.create(new rhino.PolylineCurve([[1, 0, 0], [2, 0, 1], [1.5, 0, 2]]), zAxis, 0,
                              Math.PI / 2));
  const pc = new rhino.PolyCurve();
  pc.appendSegment(new rhino.LineCurve([0, 0, 0], [1, 0, 1]));
  pc.appendSegment(new rhino.LineCurve([1, 0, 1], [0, 0, 2]));
  add(rhino.RevSurface.create(pc, zAxis, 0, 2 * Math.PI));
  file.objects().addBrep(rhino.Brep.createFromBoundingBox(new rhino.BoundingBox([0, 0, 0], [2, 3, 1])),
                         attributes({ layerIndex: 0 }));
  const plane = rhino.Plane.worldXY();
  file.objects().addBrep(rhino.Brep.createTrimmedPlane(plane, new rhino.Circle(1).toNurbsCurve()),
                         attributes({ layerIndex: 0 }));
  return file;
}

// rhino3dm's own view of a surface, with its points and normals at every grid parameter the
// mesher uses: each span split into degree-many equal steps.
function surfaceOracle(srf) {
  const o = { domain: [], degree: [], spanVector: [], closed: [], periodic: [], singular: [] };
  const params = [];
  for (const dir of [0, 1]) {
    o.domain.push(arr(srf.domain(dir)));
    const d = srf.degree(dir);
    o.degree.push(d);
    const s = arr(srf.getSpanVector(dir));
    o.spanVector.push(s);
    o.closed.push(srf.isClosed(dir));
    o.periodic.push(srf.isPeriodic(dir));
    const p = [];
    for (let i = 0; i + 1 < s.length; ++i)
      for (let j = i === 0 ? 0 : 1; j <= d; ++j) {
        const a = j === d ? 1 : j * (1 / d);
        p.push((1 - a) * s[i] + a * s[i + 1]);
      }
    params.push(p);
  }
  for (let side = 0; side < 4; ++side) o.singular.push(srf.isSingular(side));
  o.u = params[0];
  o.v = params[1];
  o.points = [];
  o.normals = [];
  for (const u of params[0])
    for (const v of params[1]) {
      o.points.push(arr(srf.pointAt(u, v)));
      o.normals.push(arr(srf.normalAt(u, v)));
    }
  return o;
}

function surfaceFixtureOracle(file) {
  const o = { objects: [] };
  const objects = file.objects();
  for (let i = 0; i < objects.count; ++i) {
    const obj = objects.get(i);
    const g = obj.geometry();
    const entry = { id: obj.attributes().id, objectType: g.objectType.value };
    if (g instanceof rhino.Brep) {
      entry.faces = [];
      const faces = g.faces();
      for (let f = 0; f < faces.count; ++f) entry.faces.push(surfaceOracle(faces.get(f).underlyingSurface()));
    } else if (typeof g.getSpanVector === 'function') {
      entry.surface = surfaceOracle(g);
    }
    o.objects.push(entry);
  }
  return o;
}

function writeSurfaceFixtures() {
  for (const version of [4, 8]) {
    const options = new rhino.File3dmWriteOptions();
    options.version = version;
    const bytes = makeSurfaces().toByteArrayOptions(options);
    const name = `surfaces_v${version}`;
    fs.writeFileSync(path.join(outDir, `${name}.3dm`), bytes);
    const back = rhino.File3dm.fromByteArray(bytes);
    fs.writeFileSync(path.join(outDir, `${name}.json`), JSON.stringify(surfaceFixtureOracle(back), null, 1) + '\n');
  }
}

// Converter scenes: what a conversion must draw, one entry per drawn mesh in conversion order
// (objects in table order, block members through their references), with world vertices from
// rhino3dm's own transform of the mesh along the instance path and the resolved material.
function quadMesh(x, withNormals, withCoordinates) {
  const mesh = new rhino.Mesh();
  for (const p of [[x, 0, 0], [x + 1, 0, 0], [x + 1, 1, 0], [x, 1, 0]]) mesh.vertices().add(p[0], p[1], p[2]);
  mesh.faces().addQuadFace(0, 1, 2, 3);
  if (withNormals) for (let i = 0; i < 4; ++i) mesh.normals().add(0, 0, 1);
  if (withCoordinates) for (const t of [[0, 0], [0.5, 0], [0.5, 0.25], [0, 0.25]]) mesh.textureCoordinates().add(t[0], t[1]);
  return mesh;
}

function triMesh(x, z) {
  const mesh = new rhino.Mesh();
  mesh.vertices().add(x, 0, z);
  mesh.vertices().add(x + 1, 0, z);
  mesh.vertices().add(x, 2, z);
  mesh.faces().addTriFace(0, 1, 2);
  return mesh;
}

function makeConverterScene() {
  const file = new rhino.File3dm();
  addLayer(file, 'Visible', colour(10, 20, 30), true);
  addLayer(file, 'Hidden', colour(200, 0, 0), false);
  addLayer(file, 'Blue', colour(0, 0, 255), true);

  const wood = new rhino.Material();
  wood.name = 'Wood';
  wood.ambientColor = colour(1, 2, 3);
  wood.diffuseColor = colour(200, 100, 50);
  wood.specularColor = colour(250, 251, 252);
  wood.emissionColor = colour(4, 5, 6);
  wood.transparency = 0.5;
  wood.setBitmapTextureFilename('maps/wood.png');
  file.materials().add(wood);
  const unnamed = new rhino.Material();
  unnamed.diffuseColor = colour(0, 200, 0);
  file.materials().add(unnamed);

  const fromObject = (layerIndex, materialIndex) => attributes({
    layerIndex, materialIndex, materialSource: rhino.ObjectMaterialSource.MaterialFromObject });
  // Two meshes on one layer without materials; the first without normals.
  file.objects().addMesh(triMesh(0, 0), attributes({ layerIndex: 0 }));
  file.objects().addMesh(quadMesh(2, true, true), attributes({ layerIndex: 0 }));
  // Two objects sharing the textured material, one with the unnamed one.
  file.objects().addMesh(quadMesh(4, true, false), fromObject(2, 0));
  file.objects().addMesh(triMesh(6, 1), fromObject(2, 0));
  file.objects().addMesh(triMesh(8, 1), fromObject(0, 1));
  // Hidden mode is drawn; a hidden layer is not.
  file.objects().addMesh(triMesh(10, 2), attributes({ layerIndex: 0, mode: rhino.ObjectMode.Hidden }));
  file.objects().addMesh(triMesh(12, 2), attributes({ layerIndex: 1 }));

  // A block in a block, with placements that do not commute.
  const inner = file.instanceDefinitions().add('Inner', '', '', '', [0, 0, 0],
    [triMesh(0, 3)], [attributes({ layerIndex: 0 })]);
  const innerId = file.instanceDefinitions().get(inner).id;
  const innerPlacement = rhino.Transform.rotation(Math.PI / 2, [0, 0, 1], [0, 0, 0]);
  const outer = file.instanceDefinitions().add('Outer', '', '', '', [0, 0, 0],
    [new rhino.InstanceReference(innerId, innerPlacement), quadMesh(0, true, false)],
    [attributes({ layerIndex: 0 }), fromObject(2, 0)]);
  const outerId = file.instanceDefinitions().get(outer).id;
  const outerPlacement = rhino.Transform.multiply(
    rhino.Transform.translationXYZ(20, 0, 0), rhino.Transform.scale([0, 0, 0], 2));
  file.objects().addInstanceObject(new rhino.InstanceReference(outerId, outerPlacement),
    attributes({ layerIndex: 0 }));

  // Three views: a perspective one and two parallel ones.
  addPerspectiveView(file);
  const front = rhino.ViewportInfo.defaultTop();
  front.setCameraLocation([0, -100, 0]);
  front.setCameraDirection([0, 1, 0]);
  front.setCameraUp([0, 0, 1]);
  for (const [name, viewport] of [['Top', rhino.ViewportInfo.defaultTop()], ['Front', front]]) {
    const view = new rhino.ViewInfo();
    view.name = name;
    view.setViewport(viewport);
    file.views().add(view);
  }
  return file;
}

function converterOracle(file) {
  const o = { drawn: [], views: [] };
  const materials = file.materials();
  const layers = file.layers();
  const objects = file.objects();
  const byId = new Map();
  for (let i = 0; i < objects.count; ++i) byId.set(objects.get(i).attributes().id, objects.get(i));
  const resolve = (a) => {
    if (a.materialSource.value === 1 && a.materialIndex >= 0) {
      const m = materials.get(a.materialIndex);
      const bitmap = m.getBitmapTexture();
      return { fromLayer: false, name: m.name, diffuse: c4(m.diffuseColor), ambient: c4(m.ambientColor),
        specular: c4(m.specularColor), emission: c4(m.emissionColor), transparency: m.transparency,
        bitmap: bitmap && bitmap.enabled ? bitmap.fileName : '' };
    }
    return { fromLayer: true, layerIndex: a.layerIndex, diffuse: c4(layers.get(a.layerIndex).color) };
  };
  const draw = (obj, path) => {
    const a = obj.attributes();
    if (!layers.get(a.layerIndex).visible) return;
    const g = obj.geometry();
    if (g instanceof rhino.InstanceReference) {
      const idefs = file.instanceDefinitions();
      for (let i = 0; i < idefs.count; ++i) {
        const d = idefs.get(i);
        if (d.id !== g.parentIdefId) continue;
        // The path lists placements innermost first.
        for (const id of arr(d.getObjectIds())) if (byId.has(id)) draw(byId.get(id), [g.xform].concat(path));
      }
      return;
    }
    if (!(g instanceof rhino.Mesh)) return;
    const mesh = g.duplicate();
    // The innermost placement first: outer x inner.
    for (const xform of path) mesh.transform(xform);
    const m = meshOracle(mesh);
    o.drawn.push({ vertices: m.vertices, faces: m.faces, hasNormals: g.normals().count > 0,
      hasTextureCoordinates: g.textureCoordinates().count > 0, material: resolve(a) });
  };
  for (let i = 0; i < objects.count; ++i) {
    const obj = objects.get(i);
    if (obj.attributes().mode.value !== 3) draw(obj, []);
  }
  const views = file.views();
  for (let i = 0; i < views.count; ++i) {
    const v = views.get(i);
    o.views.push({ name: v.name, viewport: viewportOracle(v.getViewport()) });
  }
  return o;
}

function writeConverterFixtures() {
  for (const version of [4, 5, 8]) {
    const options = new rhino.File3dmWriteOptions();
    options.version = version;
    const bytes = makeConverterScene().toByteArrayOptions(options);
    const name = `convert_v${version}`;
    fs.writeFileSync(path.join(outDir, `${name}.3dm`), bytes);
    const back = rhino.File3dm.fromByteArray(bytes);
    fs.writeFileSync(path.join(outDir, `${name}.json`), JSON.stringify(converterOracle(back), null, 1) + '\n');
  }
}

// `node make_fixtures.js surfaces` writes only the surface fixtures, `converter` only the
// converter scenes.
rhino3dm().then((r) => {
  rhino = r;
  if (process.argv[2] !== 'converter') writeSurfaceFixtures();
  if (process.argv[2] !== 'surfaces') writeConverterFixtures();
  if (process.argv[2]) return;
  for (const [stem, make] of [['scene', makeScene], ['badref', makeBadRef], ['brep', makeBrep]]) {
    for (const version of [2, 3, 4, 5, 6, 7, 8]) {
      const options = new rhino.File3dmWriteOptions();
      options.version = version;
      const bytes = make().toByteArrayOptions(options);
      const name = `${stem}_v${version}`;
      fs.writeFileSync(path.join(outDir, `${name}.3dm`), bytes);
      const back = rhino.File3dm.fromByteArray(bytes);
      fs.writeFileSync(path.join(outDir, `${name}.json`), JSON.stringify(oracle(back), null, 1) + '\n');
    }
  }
});
