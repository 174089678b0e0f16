// Prints, as JSON, acad-ts's reading of a DWG file's arc dimensions and of the links of associative dimensions to
// their geometry, so that a test may compare what a change of version kept with what the original holds. Of a link
// only what acad-ts reads as the exchange file of the same drawing says is printed: its flags, its dimension, the first
// object each point is snapped to, and the snap of the first point (past which it reads the points' data otherwise).
import './runtime.mjs';
import fs from 'node:fs';

const { DwgReader } = await import('@node-projects/acad-ts');
const bytes = fs.readFileSync(process.argv[2]);
const reader = new DwgReader(new Uint8Array(bytes).buffer, () => {});
reader.configuration.keepUnknownEntities = true;
const doc = reader.read();
const hex = (o) => (o ? o.handle.toString(16).toUpperCase() : null);
const xyz = (p) => [p.x, p.y, p.z];
const all = doc._cadObjects instanceof Map ? [...doc._cadObjects.values()] : Object.values(doc._cadObjects);
const links = {};
for (const o of all.filter((o) => o.objectName === 'DIMASSOC')) {
  const points = [o.firstPointRef, o.secondPointRef, o.thirdPointRef, o.fourthPointRef];
  links[hex(o)] = {
    flags: o.associativityFlags,
    dimension: hex(o.dimension),
    objects: points.filter(Boolean).map((p) => hex(p.geometry)),
    snap: points.find(Boolean)?.objectOsnapType ?? null,
  };
}
const arcs = {};
for (const e of doc.modelSpace.entities) {
  if (e.objectName !== 'ARC_DIMENSION') continue;
  arcs[hex(e)] = {
    layer: e.layer?.name, center: xyz(e.center), ends: [xyz(e.firstPoint), xyz(e.secondPoint)],
    angles: [e.startAngle, e.endAngle], line: xyz(e.definitionPoint), text: xyz(e.textMiddlePoint),
  };
}
console.log(JSON.stringify({ links, arcs }));
