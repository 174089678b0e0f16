// Prints, as JSON, the proxy objects of a DWG file as acad-ts reads them, by handle: the name of the class each
// stands for, the drawing format of its data (the version, and the maintenance version 16 bits on) and whether the
// data is in the exchange format's form.
//   node dwg-proxies.mjs FILE.dwg
import './runtime.mjs';
import fs from 'node:fs';

const { DwgReader } = await import('@node-projects/acad-ts');
const reader = new DwgReader(new Uint8Array(fs.readFileSync(process.argv[2])).buffer, () => {});
const doc = reader.read();
const found = {};
for (const o of doc._cadObjects.values()) {
  if (o.constructor.name !== 'ProxyObject') continue;
  found[BigInt(o.handle).toString(16).toUpperCase()] = { class: o.dxfClass?.dxfName ?? null,
    format: (o.maintenanceVersion << 16) | o.version, fromDxf: o.originalDataFormatDxf };
}
console.log(JSON.stringify(found));
