// Prints, as JSON, libredwg's reading of a DWG file's fields, its list of fields and the links of its associative
// dimensions to their geometry, by handle, so that a test may compare the values a conversion kept with those of the
// drawing it came from. The text of a value before 2007 come out of the reader as pairs of bytes
// taken for UTF-16 units: they are given back as the bytes they were, up to the first NUL.
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
const bytes = fs.readFileSync(process.argv[2]);
const narrow = !['AC1021'].includes(bytes.subarray(0, 6).toString('latin1'));
const text = (s) => {
  if (!narrow || typeof s !== 'string') return s;
  const units = [...s].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]);
  return Buffer.from(units).toString('latin1').split('\0')[0];
};
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const field = (o, name) => lib.dwg_dynapi_entity_value(o, name).data;
const sub = (at, subclass, name) => wasm.dwg_dynapi_subclass_value(at, subclass, name).data;
const refs = (list, count) => (count ? lib.dwg_ptr_to_object_ref_ptr_array(list, count) : [])
  .map((r) => lib.dwg_ref_get_absref(r)?.toString(16).toUpperCase() ?? null);
const hex = (r) => (r ? lib.dwg_ref_get_absref(r).toString(16).toUpperCase() : '0');

// A value by its type: 1 a whole number, 2 a real, 4 a text; of the others only the type.
const value = (at) => {
  const type = sub(at, 'TABLE_value', 'data_type');
  const v = { type };
  if (type === 1) v.data = sub(at, 'TABLE_value', 'data_long');
  if (type === 2) v.data = sub(at, 'TABLE_value', 'data_double');
  if (type === 4) v.data = text(sub(at, 'TABLE_value', 'data_string'));
  return v;
};
const fieldOf = (o) => {
  const childValues = field(o, 'childval');
  const size = wasm.dwg_dynapi_subclass_size('FIELD_ChildValue');
  const at = wasm.dwg_dynapi_subclass_field_offset('FIELD_ChildValue', 'value');
  return {
    evaluator: field(o, 'id'), code: field(o, 'code'),
    children: refs(field(o, 'childs'), field(o, 'num_childs')), objects: refs(field(o, 'objects'), field(o, 'num_objects')),
    format: field(o, 'format'), evaluationOptions: field(o, 'evaluation_option'),
    filingOptions: field(o, 'filing_option'), state: field(o, 'field_state'), status: field(o, 'evaluation_status'),
    errorCode: field(o, 'evaluation_error_code'), errorMessage: field(o, 'evaluation_error_msg'),
    value: value(o + wasm.dwg_dynapi_entity_field_offset(o, 'value')),
    valueString: field(o, 'value_string'), valueStringLength: field(o, 'value_string_length'),
    childValues: Array.from({ length: field(o, 'num_childval') }, (_, i) => ({
      key: sub(childValues + i * size, 'FIELD_ChildValue', 'key'), value: value(childValues + i * size + at) })),
  };
};
// A link keeps one point reference for each of the four bits of its associativity that is set, at the bit's place.
const dimAssocOf = (o) => {
  const associativity = field(o, 'associativity');
  const list = field(o, 'ref');
  const size = wasm.dwg_dynapi_subclass_size('DIMASSOC_Ref');
  const points = [];
  for (let bit = 0; bit < 4; bit++) {
    if (!(associativity & (1 << bit))) continue;
    const at = list + bit * size;
    const r = (name) => sub(at, 'DIMASSOC_Ref', name);
    const p = r('osnap_pt');
    points.push({ snap: r('osnap_type'), objects: refs(r('xrefs'), r('num_xrefs')),
      intersections: refs(r('intsectobj'), r('num_intsectobj')), subentityType: r('main_subent_type'),
      marker: r('main_gsmarker'), near: r('osnap_dist'), point: [p.x, p.y, p.z] });
  }
  return { dimension: hex(field(o, 'dimensionobj')), associativity, transSpace: field(o, 'trans_space_flag'),
    rotatedType: field(o, 'rotated_type'), points };
};

const found = { fields: {}, fieldLists: {}, dimAssocs: {} };
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  const o = wasm.dwg_get_object(data, i);
  const name = wasm.dwg_object_get_dxfname(o);
  if (!['FIELD', 'FIELDLIST', 'DIMASSOC'].includes(name)) continue;
  const own = wasm.dwg_object_to_object_tio(o);
  const handle = lib.dwg_obj_get_handle_value(o).toString(16).toUpperCase();
  if (name === 'FIELD') found.fields[handle] = fieldOf(own);
  if (name === 'FIELDLIST') found.fieldLists[handle] = refs(field(own, 'fields'), field(own, 'num_fields'));
  if (name === 'DIMASSOC') found.dimAssocs[handle] = dimAssocOf(own);
}
console.log(JSON.stringify(found, (key, v) => (typeof v === 'bigint' ? v.toString() : v)));
