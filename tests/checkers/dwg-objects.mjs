// Prints, as JSON, the dictionaries, extension records, layouts, model-space hatches and solids, regions and bodies, and paper-space viewports of a DWG file as
// libredwg reads them (and acad-ts the viewports too), with the layers frozen in each viewport, and its multileaders, helices, leaders' annotative contexts, materials, annotation scales,
// variables, multileader, table and visual styles, cell style maps, the histories of solids, the handles of its proxy objects, and the kind of
// each of its class objects, and the material of each entity that has one of its own, so that a test may compare what a change of version kept with what the original holds. Some texts before 2007 come out of the reader as pairs
// of bytes taken for UTF-16 units, read on past their end to a NUL unit: the names of dictionary entries, which are
// given back as the bytes they were, up to the first NUL.
import './runtime.mjs';
import fs from 'node:fs';

const { LibreDwg, createModule, Dwg_Object_Type } = await import('@mlightcad/libredwg-web');
const bytes = fs.readFileSync(process.argv[2]);
const narrow = !['AC1021'].includes(bytes.subarray(0, 6).toString('latin1'));
const entryName = (s) => {
  if (!narrow || typeof s !== 'string') return s;
  const units = [...s].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]);
  return Buffer.from(units).toString('latin1').split('\0')[0];
};
const wasm = await createModule();
wasm.FS.writeFile('in.dwg', bytes);
const { data } = wasm.dwg_read_file('in.dwg');
const lib = LibreDwg.createByWasmInstance(wasm);
const { objects, tables, entities } = lib.convert(data);
const model = tables.BLOCK_RECORD.entries.find((b) => /^\*model_space$/i.test(b.name));
const bigints = (key, value) => (typeof value === 'bigint' ? value.toString() : value);
// The modeler data of a solid, region or body: libredwg gives where it holds it, the text unmasked (format 1) or the
// binary form, which runs to its closing mark (format 2), given here as hex.
const closing = Buffer.from([0x0e, 0x03, 0x45, 0x6e, 0x64, 0x0e, 0x02, 0x6f, 0x66, 0x0e, 0x04, 0x41, 0x43, 0x49, 0x53,
  0x0d, 0x04, 0x64, 0x61, 0x74, 0x61]);
const modelerData = (e) => {
  const held = Buffer.from(wasm.HEAPU8.buffer, e.data, wasm.HEAPU8.length - e.data);
  if (e.version !== 2) return held.subarray(0, held.indexOf(0)).toString('latin1');
  const end = held.indexOf(closing);
  return end < 0 ? null : held.subarray(0, end + closing.length).toString('hex');
};
const byHandle = (list, shape) => Object.fromEntries((list ?? []).map((o) => [o.handle, shape(o)]));
// What the converted form gives of a multileader but its common part, whose extended data the reader runs past; its
// text, before 2007, comes out as the entry names do.
const multileader = ({ handle, ownerDictionaryHardId, ownerBlockRecordSoftId, layer, colorIndex, colorName, lineType,
  lineweight, lineTypeScale, isVisible, transparency, transparencyType, xdata, ...own }) =>
  ({ ...own, textContent: entryName(own.textContent) });
// Helices and leader contexts, which the converted form leaves out, field by field.
const field = (o, name) => lib.dwg_dynapi_entity_value(o, name).data;
const helix = (o) => ({
  ...Object.fromEntries(['radius', 'turns', 'turn_height', 'axis_base_pt', 'start_pt', 'axis_vector', 'handedness',
    'constraint_type', 'degree', 'major_version'].map((n) => [n, field(o, n)])),
  controlPoints: lib.dwg_ptr_to_point4d_array(field(o, 'ctrl_pts'), field(o, 'num_ctrl_pts')),
  knots: lib.dwg_ptr_to_double_array(field(o, 'knots'), field(o, 'num_knots')),
});
const leaderContext = (o) => ({
  ...Object.fromEntries(['class_version', 'is_default', 'x_direction', 'b290', 'inspt_offset', 'endptproj']
    .map((n) => [n, field(o, n)])),
  scale: lib.dwg_ref_get_id(field(o, 'scale')),
  points: lib.dwg_ptr_to_point3d_array(field(o, 'points'), field(o, 'num_points')),
});
// A material's maps, each with what it blends, how it projects and tiles, and its source: an image file it names
// (a narrow text before 2007, which comes out as the entry names do), or the scene.
const mapper = (at) => {
  const value = (name) => wasm.dwg_dynapi_subclass_value(at, 'MATERIAL_mapper', name).data;
  return { ...Object.fromEntries(['blendfactor', 'projection', 'tiling', 'autotransform', 'source']
    .map((n) => [n, value(n)])), filename: entryName(value('filename')),
    matrix: lib.dwg_ptr_to_double_array(value('transmatrix'), 16) };
};
const material = (o) => ({
  ...Object.fromEntries(['name', 'description', 'opacity_percent', 'refraction_index'].map((n) => [n, field(o, n)])),
  ...Object.fromEntries(['diffusemap', 'specularmap', 'reflectionmap', 'opacitymap', 'bumpmap', 'refractionmap']
    .map((m) => [m, mapper(o + wasm.dwg_dynapi_entity_field_offset(o, m))])),
});
// The style objects and annotation scales, by the fields that say what they are.
const fields = (...names) => (o) => Object.fromEntries(names.map((n) => [n, field(o, n)]));
const scale = fields('flag', 'name', 'paper_units', 'drawing_units', 'is_unit_scale');
const variable = fields('schema', 'strvalue');
const mleaderStyle = fields('content_type', 'max_points', 'first_seg_angle', 'second_seg_angle', 'landing_gap',
  'description', 'arrow_head_size', 'text_height', 'align_space', 'dogleg_length', 'scale', 'break_size');
const tableStyle = fields('flow_direction', 'flags', 'horiz_cell_margin', 'vert_cell_margin', 'is_title_suppressed',
  'is_header_suppressed', 'num_rowstyles');
const visualStyleValues = fields('description', 'style_type', 'face_lighting_model', 'face_lighting_quality',
  'face_color_mode', 'face_opacity', 'face_specular', 'edge_model', 'edge_style', 'edge_crease_angle', 'edge_width',
  'edge_overhang', 'edge_jitter', 'edge_silhouette_width', 'display_settings', 'display_brightness');
const visualStyle = (o) => ({ ...visualStyleValues(o), colours: ['face_mono_color', 'edge_intersection_color',
  'edge_obscured_color', 'edge_color', 'edge_silhouette_color'].map((n) => field(o, n)?.rgb) });
// Each cell style of a map, with what its table format says of its merging, content and margins.
const cellStyleMap = (o) => Array.from({ length: field(o, 'num_cells') }, (_, i) => {
  const at = field(o, 'cells') + i * wasm.dwg_dynapi_subclass_size('TABLESTYLE_CellStyle');
  const cell = (n) => wasm.dwg_dynapi_subclass_value(at, 'TABLESTYLE_CellStyle', n).data;
  const format = at + wasm.dwg_dynapi_subclass_field_offset('TABLESTYLE_CellStyle', 'cellstyle');
  return { id: cell('id'), class: cell('type'), name: entryName(cell('name')), ...Object.fromEntries(['type', 'data_flags',
    'merge_flags', 'content_layout', 'margin_override_flags', 'num_borders', 'vert_margin', 'horiz_margin']
    .map((n) => [n, wasm.dwg_dynapi_subclass_value(format, 'CellStyle', n).data])) };
});
// The layers frozen in a viewport, by handle, which the converted form leaves out.
const frozenLayers = (o) => Array.from({ length: field(o, 'num_frozen_layers') ?? 0 }, (_, i) =>
  lib.dwg_ref_get_id(wasm.HEAPU32[(field(o, 'frozen_layers') >> 2) + i]));
// Regions and bodies, which the converted form leaves out, in every block: their modeler data as solids give it.
const shape = (type) => (o) => ({ type, version: field(o, 'version'),
  data: field(o, 'acis_data') ? modelerData({ version: field(o, 'version'), data: field(o, 'acis_data') }) : null });
const byType = { [Dwg_Object_Type.DWG_TYPE_HELIX]: ['helices', helix, 'entity'],
  [Dwg_Object_Type.DWG_TYPE_REGION]: ['regions', shape('REGION'), 'entity'],
  [Dwg_Object_Type.DWG_TYPE_BODY]: ['regions', shape('BODY'), 'entity'],
  [Dwg_Object_Type.DWG_TYPE_VIEWPORT]: ['frozenLayers', frozenLayers, 'entity'],
  [Dwg_Object_Type.DWG_TYPE_VISUALSTYLE]: ['visualStyles', visualStyle, 'object'],
  [Dwg_Object_Type.DWG_TYPE_CELLSTYLEMAP]: ['cellStyleMaps', cellStyleMap, 'object'],
  [Dwg_Object_Type.DWG_TYPE_SCALE]: ['scales', scale, 'object'],
  [Dwg_Object_Type.DWG_TYPE_DICTIONARYVAR]: ['variables', variable, 'object'],
  [Dwg_Object_Type.DWG_TYPE_MLEADERSTYLE]: ['multileaderStyles', mleaderStyle, 'object'],
  [Dwg_Object_Type.DWG_TYPE_TABLESTYLE]: ['tableStyles', tableStyle, 'object'],
  [Dwg_Object_Type.DWG_TYPE_LEADEROBJECTCONTEXTDATA]: ['leaderContexts', leaderContext, 'object'],
  [Dwg_Object_Type.DWG_TYPE_MATERIAL]: ['materials', material, 'object'] };
const found = { helices: {}, regions: {}, proxyObjects: [], leaderContexts: {}, materials: {}, scales: {}, variables: {},
  multileaderStyles: {}, tableStyles: {}, visualStyles: {}, cellStyleMaps: {}, frozenLayers: {}, classObjects: {},
  materialsOfEntities: {} };
// Groups by the handles of the entities they hold; tolerances, wipeouts with their clip, arc and jogged radius dimensions and
// lights by the fields that place and size them; data tables by their flags, size and name; draw orders by their pairs.
const refs = (o, list, count) => lib.dwg_ptr_to_object_ref_ptr_array(field(o, list), field(o, count))
  .map((r) => (lib.dwg_ref_get_absref(r) ?? 0).toString(16).toUpperCase());
const group = (o) => refs(o, 'groups', 'num_groups');
// A draw order: each entity with the handle it sorts as.
const drawOrder = (o) => {
  const sorts = refs(o, 'sort_ents', 'num_ents');
  return refs(o, 'ents', 'num_ents').map((e, i) => [e, sorts[i]]);
};
const tolerance = fields('ins_pt', 'x_direction', 'extrusion', 'text_value');
const wipeout = (o) => ({ ...fields('pt0', 'uvec', 'vvec', 'image_size', 'clip_boundary_type')(o),
  clip: lib.dwg_ptr_to_point2d_array(field(o, 'clip_verts'), field(o, 'num_clip_verts')) });
const arcDimension = fields('def_pt', 'xline1_pt', 'xline2_pt', 'center_pt', 'text_midpt', 'arc_start_param',
  'arc_end_param', 'is_partial', 'has_leader', 'leader1_pt', 'leader2_pt', 'user_text', 'act_measurement');
const largeRadialDimension = fields('def_pt', 'chord_pt', 'jog_angle', 'ovr_center', 'jog_pt', 'text_midpt',
  'act_measurement');
const light = fields('name', 'type', 'status', 'plot_glyph', 'intensity', 'position', 'target', 'attenuation_type',
  'use_attenuation_limits', 'attenuation_start_limit', 'attenuation_end_limit', 'hotspot_angle', 'falloff_angle',
  'cast_shadows', 'shadow_type', 'shadow_map_size', 'shadow_map_softness');
for (const [type, kind] of [[Dwg_Object_Type.DWG_TYPE_GROUP, ['groups', group, 'object']],
  [Dwg_Object_Type.DWG_TYPE_TOLERANCE, ['tolerances', tolerance, 'entity']],
  [Dwg_Object_Type.DWG_TYPE_WIPEOUT, ['wipeouts', wipeout, 'entity']],
  [Dwg_Object_Type.DWG_TYPE_ARC_DIMENSION, ['arcDimensions', arcDimension, 'entity']],
  [Dwg_Object_Type.DWG_TYPE_LARGE_RADIAL_DIMENSION, ['largeRadialDimensions', largeRadialDimension, 'entity']],
  [Dwg_Object_Type.DWG_TYPE_LIGHT, ['lights', light, 'entity']],
  [Dwg_Object_Type.DWG_TYPE_DATATABLE, ['dataTables', fields('flags', 'num_cols', 'num_rows', 'table_name'), 'object']],
  [Dwg_Object_Type.DWG_TYPE_SORTENTSTABLE, ['drawOrders', drawOrder, 'object']]]) {
  byType[type] = kind;
  found[kind[0]] = {};
}
// The history of a solid: the history, its graph and the steps of the kinds that have a field list here, by the
// fields that libredwg reads of them.
const ref = (o, name) => lib.dwg_ref_get_id(field(o, name));
const part = (o, member, subclass, names) => {
  const at = o + wasm.dwg_dynapi_entity_field_offset(o, member);
  return Object.fromEntries(names.map((n) => [n, wasm.dwg_dynapi_subclass_value(at, subclass, n).data]));
};
const step = (o) => {
  const node = part(o, 'history_node', 'ACSH_HistoryNode', ['major', 'minor', 'step_id', 'trans', 'color', 'material']);
  return { expression: part(o, 'evalexpr', 'EvalExpr', ['major', 'minor', 'nodeid']),
    node: { major: node.major, minor: node.minor, stepId: node.step_id, colour: node.color.rgb,
      transform: lib.dwg_ptr_to_double_array(node.trans, 16), material: lib.dwg_ref_get_id(node.material) } };
};
const history = (kind, own) => (o) => ({ kind, ...own(o) });
const historyKinds = {
  [Dwg_Object_Type.DWG_TYPE_ACSH_HISTORY_CLASS]: history('ACSH_HISTORY_CLASS', (o) => ({
    ...fields('major', 'minor', 'h_nodeid', 'show_history', 'record_history')(o), graph: ref(o, 'owner') })),
  [Dwg_Object_Type.DWG_TYPE_EVALUATION_GRAPH]: history('ACAD_EVALUATION_GRAPH', fields('num_nodes', 'num_edges')),
  [Dwg_Object_Type.DWG_TYPE_ACSH_SWEEP_CLASS]: history('ACSH_SWEEP_CLASS', (o) => ({
    ...fields('major', 'minor', 'direction')(o), ...step(o) })),
  [Dwg_Object_Type.DWG_TYPE_ACSH_CONE_CLASS]: history('ACSH_CONE_CLASS', (o) => ({
    ...fields('major', 'minor', 'height', 'major_radius', 'minor_radius', 'x_radius')(o), ...step(o) })),
  [Dwg_Object_Type.DWG_TYPE_ACSH_EXTRUSION_CLASS]: history('ACSH_EXTRUSION_CLASS', (o) => ({
    ...fields('major', 'minor', 'direction')(o), ...step(o) })),
};
// The primitives and operations, by the fields that come before any entity the step keeps.
for (const [kind, own] of [['BOX', ['length', 'width', 'height']], ['WEDGE', ['length', 'width', 'height']],
  ['SPHERE', ['radius']], ['CYLINDER', ['height', 'major_radius', 'minor_radius', 'x_radius']],
  ['TORUS', ['major_radius', 'minor_radius']], ['PYRAMID', ['height', 'sides', 'radius', 'topradius']],
  ['BOOLEAN', ['operation', 'operand1', 'operand2']], ['CHAMFER', ['bl92', 'base_dist', 'other_dist', 'num_edges', 'bl95']],
  ['FILLET', ['bl92', 'num_edges', 'num_radiuses', 'num_startsetbacks', 'num_endsetbacks']],
  ['REVOLVE', ['axis_pt', 'direction', 'revolve_angle', 'start_angle', 'draft_angle', 'twist_angle']]]) {
  historyKinds[Dwg_Object_Type[`DWG_TYPE_ACSH_${kind}_CLASS`]] = history(`ACSH_${kind}_CLASS`, (o) => ({
    ...fields('major', 'minor', ...own)(o), ...step(o) }));
}
for (const [type, read] of Object.entries(historyKinds)) byType[type] = ['histories', read, 'object'];
found.histories = {};
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  const o = wasm.dwg_get_object(data, i);
  // Every object of a class the file declares, by handle, with the class's name.
  if (wasm.dwg_object_get_type(o) >= 500) {
    found.classObjects[lib.dwg_obj_get_handle_value(o).toString(16).toUpperCase()] = wasm.dwg_object_get_dxfname(o);
  }
  // And every proxy object, whose class its own data names.
  if (wasm.dwg_object_get_type(o) === 499) found.proxyObjects.push(lib.dwg_obj_get_handle_value(o).toString(16).toUpperCase());
  // Every entity that has a material of its own, with the material's handle.
  if (wasm.dwg_object_get_supertype(o) === 0) {
    const common = wasm.dwg_object_to_entity_tio(o);
    if (lib.dwg_dynapi_common_value(common, 'material_flags')?.data === 3) {
      found.materialsOfEntities[lib.dwg_obj_get_handle_value(o).toString(16).toUpperCase()] =
        (lib.dwg_ref_get_absref(lib.dwg_dynapi_common_value(common, 'material').data) ?? 0).toString(16).toUpperCase();
    }
  }
  const kind = byType[wasm.dwg_object_get_fixedtype(o)];
  if (!kind) continue;
  const own = kind[2] === 'entity' ? wasm.dwg_object_to_entity_tio(o) : wasm.dwg_object_to_object_tio(o);
  found[kind[0]][lib.dwg_obj_get_handle_value(o).toString(16).toUpperCase()] = kind[1](own);
}
// The handle of every object the file holds, so that a test may find what a dictionary names and the file lacks.
const handles = [];
for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
  handles.push(lib.dwg_obj_get_handle_value(wasm.dwg_get_object(data, i)).toString(16).toUpperCase());
}
// The paper-space viewports as acad-ts reads them, with the names of the layers frozen in each.
const { DwgReader } = await import('@node-projects/acad-ts');
let acadTsViewports;
try {
  const acadTs = new DwgReader(new Uint8Array(bytes).buffer, () => {}).read();
  acadTsViewports = Object.fromEntries([...acadTs.blockRecords].flatMap((b) => [...b.entities])
    .filter((e) => e.constructor.name === 'Viewport').map((v) => [v.handle.toString(16).toUpperCase(), {
      center: v.center, width: v.width, height: v.height, viewCenter: v.viewCenter, viewHeight: v.viewHeight,
      target: v.viewTarget, twist: v.twistAngle, frozen: [...(v.frozenLayers ?? [])].map((l) => l.name) }]));
} catch (e) {
  acadTsViewports = { error: String(e) };  // a test that needs them fails on it; the others go on
}
console.log(JSON.stringify({
  handles,
  acadTsViewports,
  dictionaries: byHandle(objects.DICTIONARY, (d) =>
    Object.fromEntries(Object.entries(d.entries).map(([name, handle]) => [entryName(name), handle]))),
  xrecords: byHandle(objects.XRECORD, (x) => x.data.map((item) => ({ code: item.code, value: item.value }))),
  layouts: byHandle(objects.LAYOUT, (l) => ({ name: l.layoutName, tabOrder: l.tabOrder, block: l.paperSpaceTableId,
    limits: [l.minLimit, l.maxLimit], lastViewport: l.viewportId })),
  // Model-space hatches whole, but for the common part and the extended data.
  hatches: byHandle((model?.entities ?? []).filter((e) => e.type === 'HATCH'), (h) => Object.fromEntries(
    Object.entries(h).filter(([key]) => !['handle', 'ownerDictionaryHardId', 'xdata'].includes(key)))),
  multileaders: byHandle(entities.filter((e) => e.type === 'MULTILEADER'), multileader),
  // The colour index of each model-space entity, which is what a version before colour objects keeps of a book colour.
  colourIndexes: byHandle(model?.entities ?? [], (e) => ({ type: e.type, index: e.colorIndex })),
  ...found,
  solids: byHandle((model?.entities ?? []).filter((e) => ['3DSOLID', 'REGION', 'BODY'].includes(e.type)), (e) => ({
    type: e.type, version: e.version, data: e.data ? modelerData(e) : null })),
  // What a viewport shows and how, less the fields that only 2007 holds.
  viewports: byHandle((entities ?? []).filter((e) => e.type === 'VIEWPORT'), (v) => ({
    block: v.ownerBlockRecordSoftId, layer: v.layer, center: v.viewportCenter, width: v.width, height: v.height,
    viewCenter: v.displayCenter, viewHeight: v.viewHeight, target: v.targetPoint, direction: v.viewDirection,
    twist: v.viewTwistAngle, lens: v.perspectiveLensLength, clip: [v.frontClipZ, v.backClipZ],
    snap: [v.snapAngle, v.snapBase, v.snapSpacing], grid: v.gridSpacing, circleZoom: v.circleZoomPercent,
    status: v.statusBitFlags, styleSheet: v.sheetName, renderMode: v.renderMode,
    ucs: [v.ucsPerViewport, v.ucsOrigin, v.ucsXAxis, v.ucsYAxis, v.elevation, v.orthographicType],
  })),
}, bigints));
