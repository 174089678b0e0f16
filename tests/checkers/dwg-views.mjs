// Prints, as JSON, the named views and the user coordinate systems of a DWG file as libredwg reads them, by name:
// of a view its centre, size, direction, target, lens, clipping, twist and render mode.
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', fs.readFileSync(process.argv[2]));
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const field = (o, name) => lib.dwg_dynapi_entity_value(o, name).data;
const views = {}, ucss = [];
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  const o = wasm.dwg_get_object(data, i);
  const kind = wasm.dwg_object_get_dxfname(o);
  if (kind !== 'VIEW' && kind !== 'UCS') continue;
  const own = wasm.dwg_object_to_object_tio(o);
  const name = field(own, 'name');
  if (kind === 'UCS') {
    ucss.push(name);
    continue;
  }
  views[name] = Object.fromEntries(['VIEWCTR', 'VIEWSIZE', 'view_width', 'VIEWDIR', 'view_target', 'lens_length',
    'front_clip_z', 'back_clip_z', 'twist_angle', 'render_mode'].map((n) => [n, field(own, n)]));
}
console.log(JSON.stringify({ views, ucss }));
