// Prints, as JSON, what each reader makes of the blocks of a DWG file: each block's name with its lines and circles,
// each reference of model space (the block it names, where and at what scale), and the clip boundaries that the
// references keep under their extension dictionaries ("ACAD_FILTER", "SPATIAL"), with their points; and, where the
// reader gives them, the corners of embedded objects' frames.
//   node dwg-blocks.mjs FILE.dwg
import './runtime.mjs';
import fs from 'node:fs';
import { createRequire } from 'node:module';

const bytes = fs.readFileSync(process.argv[2]);
const xyz = (p) => [p.x, p.y, p.z];
const xy = (p) => [p.x, p.y];
const items = (v) => Array.from({ length: v.size() }, (_, i) => v.get(i));
const report = {};

{
  const { LibreDwg, createModule } = await import('@mlightcad/libredwg-web');
  const wasm = await createModule();
  wasm.FS.writeFile('in.dwg', bytes);
  const { data } = wasm.dwg_read_file('in.dwg');
  const lib = LibreDwg.createByWasmInstance(wasm);
  const { tables } = lib.convert(data);
  const shape = {
    LINE: (e) => ({ start: xyz(e.startPoint), end: xyz(e.endPoint) }),
    CIRCLE: (e) => ({ center: xyz(e.center), radius: e.radius }),
  };
  const model = tables.BLOCK_RECORD.entries.find((b) => /^\*model_space$/i.test(b.name));
  const field = (o, name) => lib.dwg_dynapi_entity_value(o, name).data;
  const clips = [];
  for (let i = 0; i < wasm.dwg_get_num_objects(data); i++) {
    const o = wasm.dwg_get_object(data, i);
    if (wasm.dwg_object_get_dxfname(o) !== 'SPATIAL_FILTER') continue;
    const own = wasm.dwg_object_to_object_tio(o);
    clips.push({
      points: lib.dwg_ptr_to_point2d_array(field(own, 'clip_verts'), field(own, 'num_clip_verts')).map(xy),
      origin: xyz(field(own, 'origin')), normal: xyz(field(own, 'extrusion')),
      front: field(own, 'front_clip_on') ? field(own, 'front_clip_z') : null,
      back: field(own, 'back_clip_on') ? field(own, 'back_clip_z') : null,
    });
  }
  report.libredwg = {
    blocks: Object.fromEntries(tables.BLOCK_RECORD.entries.filter((b) => !/^\*(model|paper)_space/i.test(b.name))
      .map((b) => [b.name, (b.entities ?? []).map((e) => ({ type: e.type, ...shape[e.type]?.(e) }))])),
    inserts: (model?.entities ?? []).filter((e) => e.type === 'INSERT').map((e) => ({ block: e.name,
      at: xyz(e.insertionPoint), scale: [e.xScale, e.yScale, e.zScale] })),
    clips,
  };
}

{
  const { DwgReader } = await import('@node-projects/acad-ts');
  const doc = new DwgReader(new Uint8Array(bytes).buffer, () => {}).read();
  const shape = {
    LINE: (e) => ({ start: xyz(e.startPoint), end: xyz(e.endPoint) }),
    CIRCLE: (e) => ({ center: xyz(e.center), radius: e.radius }),
  };
  const inserts = [...doc.modelSpace.entities].filter((e) => e.objectName === 'INSERT');
  const clips = [];
  for (const insert of inserts) {
    const filter = insert._xdictionary?.getEntry?.('ACAD_FILTER')?.getEntry?.('SPATIAL');
    if (!filter) continue;
    clips.push({ points: filter.boundaryPoints.map(xy), origin: xyz(filter.origin), normal: xyz(filter.normal),
      front: filter.clipFrontPlane ? filter.frontDistance : null,
      back: filter.clipBackPlane ? filter.backDistance : null });
  }
  report['acad-ts'] = {
    blocks: Object.fromEntries([...doc.blockRecords].filter((b) => !/^\*(model|paper)_space/i.test(b.name))
      .map((b) => [b.name, [...b.entities].map((e) => ({ type: e.objectName, ...shape[e.objectName]?.(e) }))])),
    inserts: inserts.map((e) => ({ block: e.block?.name, at: xyz(e.insertPoint),
      scale: [e.xScale ?? e._xscale, e.yScale ?? e._yscale, e.zScale ?? e._zscale] })),
    clips,
    frames: [...doc.modelSpace.entities].filter((e) => e.objectName === 'OLE2FRAME')
      .map((e) => ({ upperLeft: xyz(e.upperLeftCorner), lowerRight: xyz(e.lowerRightCorner) })),
  };
}

{
  const lib = await createRequire(import.meta.url)('@mlightcad/libdxfrw-web/dist/libdxfrw.js')();
  const db = new lib.DRW_Database();
  const handler = new lib.DRW_FileHandler();
  handler.database = db;
  new lib.DRW_DwgR(bytes).read(handler, false);
  report.libdxfrw = {
    blocks: items(db.blocks).map((b) => b.name).filter((n) => !/^\*(model|paper)_space/i.test(n)).sort(),
    inserts: items(db.mBlock.entities).filter((e) => e.name !== undefined && e.basePoint)
      .map((e) => ({ block: e.name, at: xyz(e.basePoint) })),
  };
}

console.log(JSON.stringify(report));
