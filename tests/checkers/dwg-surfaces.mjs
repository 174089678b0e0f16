// Prints, as JSON, the surfaces of a DWG file as libredwg reads them, by handle: the kind, the isolines in each
// direction, and the modeler data, the text unmasked (format 1) or the binary form up to its closing mark (format 2)
// as hex.
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', fs.readFileSync(process.argv[2]));
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const closing = Buffer.from([0x0e, 0x03, 0x45, 0x6e, 0x64, 0x0e, 0x02, 0x6f, 0x66, 0x0e, 0x04, 0x41, 0x43, 0x49, 0x53,
  0x0d, 0x04, 0x64, 0x61, 0x74, 0x61]);
const field = (o, name) => lib.dwg_dynapi_entity_value(o, name).data;
const surfaces = {};
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  const o = wasm.dwg_get_object(data, i);
  const kind = wasm.dwg_object_get_dxfname(o);
  if (!/SURFACE$/.test(kind)) continue;
  const e = wasm.dwg_object_to_entity_tio(o);
  const version = field(e, 'version');
  const at = field(e, 'acis_data');
  let modeler = null;
  if (at) {
    const held = Buffer.from(wasm.HEAPU8.buffer, at, wasm.HEAPU8.length - at);
    if (version !== 2) {
      modeler = held.subarray(0, held.indexOf(0)).toString('latin1');
    } else {
      const end = held.indexOf(closing);
      modeler = end < 0 ? null : held.subarray(0, end + closing.length).toString('hex');
    }
  }
  surfaces[lib.dwg_obj_get_handle_value(o).toString(16).toUpperCase()] = { kind, version, data: modeler,
    isolines: [field(e, 'u_isolines'), field(e, 'v_isolines')] };
}
console.log(JSON.stringify(surfaces));
