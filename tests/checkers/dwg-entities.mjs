// Prints, as JSON, every entity of every block of a DWG file as libredwg's converted form gives it, by handle, so that
// a test may compare a drawing saved again with the drawing it was: each field of each entity, not how many there are.
// Of the fields the converted form gives, some are not the file's values: the address at which the reader holds a
// solid's modeler data ("data"), and the extended data of files before 2007, whose texts it reads as pairs of bytes
// taken for UTF-16 units; those are left out.
//   node dwg-entities.mjs FILE.dwg
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const bytes = fs.readFileSync(process.argv[2]);
const wide = bytes.subarray(0, 6).toString('latin1') >= 'AC1021';
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const { tables } = LibreDwg.createByWasmInstance(wasm).convert(data);
const entities = {};
for (const block of tables.BLOCK_RECORD.entries) {
  for (const { data: address, xdata, ...fields } of block.entities ?? []) {
    entities[fields.handle] = { block: block.name, ...fields, ...(wide && { xdata }) };
  }
}
const bigints = (key, value) => (typeof value === 'bigint' ? value.toString() : value);
process.stdout.write(JSON.stringify(entities, bigints));
