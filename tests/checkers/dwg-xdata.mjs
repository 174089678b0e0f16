// Prints, as JSON, the extended data of each entity of a DWG file's blocks as acad-ts reads it, by handle and then by
// application: each value with its group code, points as their three coordinates, binary chunks in hex, handles in
// hex and layers by name, so that a test may compare it with a DXF reader's reading of the drawing it came from.
//   node dwg-xdata.mjs FILE.dwg
import './runtime.mjs';
import fs from 'node:fs';

const { DwgReader } = await import('@node-projects/acad-ts');
const reader = new DwgReader(new Uint8Array(fs.readFileSync(process.argv[2])).buffer, () => {});
const doc = reader.read();
const hex = (h) => BigInt(h).toString(16).toUpperCase();
const layers = new Map([...doc.layers].map((l) => [hex(l.handle), l.name]));
const value = (code, v) => {
  if (v && typeof v === 'object' && 'x' in v) return [v.x, v.y, v.z];
  if (v instanceof Uint8Array) return Buffer.from(v).toString('hex').toUpperCase();
  if (code === 1003) return layers.get(hex(v)) ?? hex(v);
  if (code === 1005) return hex(v);
  if (typeof v === 'bigint') return Number(v);
  return v;
};
const found = {};
for (const block of doc.blockRecords) {
  for (const e of block.entities) {
    if (e.extendedData.size === 0) continue;
    found[hex(e.handle)] = Object.fromEntries([...e.extendedData.entries()].map(([app, data]) =>
      [app.name, data.records.map((r) => [r.code, value(r.code, r.rawValue)])]));
  }
}
console.log(JSON.stringify(found));
