// Prints, as JSON, libredwg's reading of the table data of a DWG file, by handle: each table geometry's rows,
// columns and cells, each cell with its flags, its size with the gaps and the place and size of its contents; and of
// each table content, the count of its columns, which is as far as the reader follows a content (it reads no rows,
// and nothing of a 2007 file's content, where the count it gives is not taken).
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const bytes = fs.readFileSync(process.argv[2]);
const from2007 = !['AC1014', 'AC1015', 'AC1018'].includes(bytes.subarray(0, 6).toString('latin1'));
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const hex = (h) => h.toString(16).toUpperCase();
const value = (at, subclass, name) => wasm.dwg_dynapi_subclass_value(at, subclass, name).data;
const geometries = {}, contents = {};
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  const o = wasm.dwg_get_object(data, i);
  const name = wasm.dwg_object_get_dxfname(o);
  const t = wasm.dwg_object_to_object_tio(o);
  const field = (n) => lib.dwg_dynapi_entity_value(t, n).data;
  if (name === 'TABLEGEOMETRY') {
    const cells = [];
    const cellSize = wasm.dwg_dynapi_subclass_size('TABLEGEOMETRY_Cell');
    const contentSize = wasm.dwg_dynapi_subclass_size('CellContentGeometry');
    for (let c = 0; c < field('num_cells'); c++) {
      const at = field('cells') + c * cellSize;
      const cell = (n) => value(at, 'TABLEGEOMETRY_Cell', n);
      const placed = [];
      for (let k = 0; k < cell('num_geometry'); k++) {
        const g = cell('geometry') + k * contentSize;
        placed.push(Object.fromEntries(['dist_top_left', 'dist_center', 'content_width', 'content_height', 'width',
          'height', 'unknown'].map((n) => [n, value(g, 'CellContentGeometry', n)])));
      }
      cells.push({ flags: cell('geom_data_flag'), width: cell('width_w_gap'), height: cell('height_w_gap'),
        contents: placed });
    }
    geometries[hex(lib.dwg_obj_get_handle_value(o))] = { rows: field('numrows'), columns: field('numcols'), cells };
  } else if (name === 'TABLECONTENT') {
    const linked = t + lib.dwg_dynapi_entity_field_offset(t, 'tdata');
    contents[hex(lib.dwg_obj_get_handle_value(o))] = {
      columns: from2007 ? null : value(linked, 'LinkedTableData', 'num_cols') };
  }
}
console.log(JSON.stringify({ geometries, contents }));
