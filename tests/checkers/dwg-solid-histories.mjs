// Prints, as JSON, the history that each solid of a DWG file names, by the solid's handle, as acad-ts reads it: from
// 2007 on a solid names its history; a solid of an older file names none and is left out. The reader keeps the
// handle in the template it builds the solid from, which is where this takes it.
import './runtime.mjs';
import fs from 'node:fs';

const { DwgReader } = await import('@node-projects/acad-ts');
const { DwgObjectReader } = await import(
  new URL('./node_modules/@node-projects/acad-ts/dist/IO/DWG/DwgStreamReaders/DwgObjectReader.js', import.meta.url));
const histories = {};
const readSolid = DwgObjectReader.prototype._readSolid3D;
DwgObjectReader.prototype._readSolid3D = function readSolidWithItsHistory() {
  const template = readSolid.call(this);
  const handle = (h) => h.toString(16).toUpperCase();
  if (template.historyHandle) histories[handle(template.cadObject.handle)] = handle(template.historyHandle);
  return template;
};
new DwgReader(new Uint8Array(fs.readFileSync(process.argv[2])).buffer, () => {}).read();
console.log(JSON.stringify(histories));
