// Prints, as JSON, the header variables of a DWG file as libredwg reads them, by name: numbers, texts, points and
// colours as its converted form gives them, and the records that CLAYER, CELTYPE, TEXTSTYLE, DIMSTYLE and DIMTXSTY
// name by their names; every other reference by the handle it points at, the current material among them.
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', fs.readFileSync(process.argv[2]));
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const { header } = lib.convert(data);
const named = new Set(['CELTYPE', 'CLAYER', 'DIMSTYLE', 'DIMTXSTY', 'TEXTSTYLE']);
const shown = {};
for (const [name, value] of Object.entries(header)) {
  if (named.has(name) || typeof value !== 'number' || !Number.isInteger(value)) {
    shown[name] = value;
    continue;
  }
  // A reference comes out of the converted form as the address of the reader's own record of it.
  const raw = wasm.dwg_dynapi_header_value(data, name);
  shown[name] = raw && typeof raw.data === 'number' && raw.data === value && value > 65536
    ? { handle: lib.dwg_ref_get_absref(value) } : value;
}
// The current material, which the converted form leaves out, read by its name where the file holds one.
for (const name of ['CMATERIAL']) {
  const raw = name in shown ? null : wasm.dwg_dynapi_header_value(data, name);
  if (raw && typeof raw.data === 'number' && raw.data > 65536) shown[name] = { handle: lib.dwg_ref_get_absref(raw.data) };
}
const bigints = (key, value) => (typeof value === 'bigint' ? value.toString() : value);
process.stdout.write(JSON.stringify(shown, bigints));
