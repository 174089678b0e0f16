// Block references with their children and attributes, and the factory that picks an adapter by entity kind.
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "cad/dwg/dwg_adapters.h"
#include "cad/dwg/export_walk.h"
#include "kit/model/entity_geometry.h"

namespace mbx::cad {

namespace {

std::unique_ptr<CadDwgEntity> AdapterOfKind(kit::Entity& entity, const kit::Insert* owner) {
  switch (entity.kind) {
    case kit::EntityKind::Polyline: {
      const auto& p = static_cast<const kit::Polyline&>(entity);
      if (p.flags & (kit::Polyline::Is3dMesh | kit::Polyline::IsPolyface)) return std::make_unique<CadDwgEntity>();
      if (p.Is3dPolyline()) return std::make_unique<CadDwg3dPolyline>();
      return std::make_unique<CadDwg2dPolyline>();
    }
    case kit::EntityKind::Arc:
      return std::make_unique<CadDwgArc>();
    case kit::EntityKind::Attrib:
      return std::make_unique<CadDwgAttribute>(owner);
    case kit::EntityKind::Circle:
      return std::make_unique<CadDwgCircle>();
    case kit::EntityKind::Dimension:
      return std::make_unique<CadDwgDimension>();
    case kit::EntityKind::Hatch:
      return std::make_unique<CadDwgHatch>();
    case kit::EntityKind::Insert:
      return std::make_unique<CadDwgBlockReference>();
    case kit::EntityKind::Line:
      return std::make_unique<CadDwgLine>();
    case kit::EntityKind::MLine:
      return std::make_unique<CadDwgMline>();
    case kit::EntityKind::MText:
      return std::make_unique<CadDwgMText>();
    case kit::EntityKind::Point:
      return std::make_unique<CadDwgPoint>();
    case kit::EntityKind::LwPolyline:
      return std::make_unique<CadDwgPolyline>();
    case kit::EntityKind::Shape:
      return std::make_unique<CadDwgShape>();
    case kit::EntityKind::Solid:
      return std::make_unique<CadDwgSolid>();
    case kit::EntityKind::Text:
    case kit::EntityKind::AttDef:  // a definition is a text of its own, as the kit's class tree has it
      return std::make_unique<CadDwgText>();
    case kit::EntityKind::Ellipse:
      return std::make_unique<CadDwgEllipse>();
    case kit::EntityKind::Trace:
      return std::make_unique<CadDwgTrace>();
    case kit::EntityKind::Ray:
      return std::make_unique<CadDwgRay>();
    case kit::EntityKind::XLine:
      return std::make_unique<CadDwgXline>();
    case kit::EntityKind::Leader:
      return std::make_unique<CadDwgLeader>();
    case kit::EntityKind::Proxy:
      return std::make_unique<CadDwgProxyEntity>();
    case kit::EntityKind::Image:
      return std::make_unique<CadDwgRasterImage>();
    case kit::EntityKind::Face3d:
      return std::make_unique<CadDwgFace>();
    case kit::EntityKind::Ole2Frame:
      return std::make_unique<CadDwgOle2Frame>();
    case kit::EntityKind::Spline:
      return std::make_unique<CadDwgSpline>();
    default:
      return std::make_unique<CadDwgEntity>();
  }
}

/// The values of one subclass of an entity carried as tags: those after its marker up to the next marker.
std::vector<const kit::Tag*> SubclassTags(const kit::Entity& entity, std::string_view subclass) {
  std::vector<const kit::Tag*> found;
  if (!entity.extras) return found;
  bool inside = false;
  for (const kit::Tag& tag : entity.extras->unknownTags) {
    if (tag.code == 100) {
      inside = tag.text == subclass;
    } else if (inside) {
      found.push_back(&tag);
    }
  }
  return found;
}

/// Takes the x, y or z of `point` from a tag of `code`, `code` + 10 or `code` + 20.
void ReadCoordinate(const kit::Tag& tag, int code, kit::Point3& point) {
  if (tag.code == code) point.x = tag.Real();
  if (tag.code == code + 10) point.y = tag.Real();
  if (tag.code == code + 20) point.z = tag.Real();
}

/// An arc dimension and a helix have no class of their own in the kit, which carries them as their tags (of a DXF;
/// a DWG keeps none). The format's class tree derives them from the dimension and the spline, so the import reads
/// them as those, from the tags of that part of them. Null for any other entity.
std::unique_ptr<kit::Entity> KindOfClassTree(const kit::UnknownEntity& unknown) {
  std::unique_ptr<kit::Entity> made;
  if (unknown.dxfName == "ARC_DIMENSION") {
    const auto tags = SubclassTags(unknown, "AcDbDimension");
    if (tags.empty()) return nullptr;
    auto d = std::make_unique<kit::Dimension>();
    for (const kit::Tag* t : tags) {
      ReadCoordinate(*t, 10, d->definitionPoint);
      ReadCoordinate(*t, 11, d->textMidpoint);
      ReadCoordinate(*t, 210, d->normal);
      if (t->code == 1) d->text = t->text;
      if (t->code == 53) d->textRotation = t->Real() * std::numbers::pi / 180.0;
    }
    made = std::move(d);
  } else if (unknown.dxfName == "HELIX") {
    const auto tags = SubclassTags(unknown, "AcDbSpline");
    if (tags.empty()) return nullptr;
    auto s = std::make_unique<kit::Spline>();
    for (const kit::Tag* t : tags) {
      ReadCoordinate(*t, 210, s->normal);
      if (t->code == 70) s->flags = static_cast<std::int16_t>(t->Integer());
      if (t->code == 71) s->degree = static_cast<std::int16_t>(t->Integer());
      if (t->code == 40) s->knots.push_back(t->Real());
      if (t->code == 41) s->weights.push_back(t->Real());
      if (t->code == 10) s->controlPoints.emplace_back();
      if (t->code == 11) s->fitPoints.emplace_back();
      if (!s->controlPoints.empty() && t->code >= 10 && t->code <= 30 && t->code % 10 == 0)
        ReadCoordinate(*t, 10, s->controlPoints.back());
      if (!s->fitPoints.empty() && t->code >= 11 && t->code <= 31 && t->code % 10 == 1)
        ReadCoordinate(*t, 11, s->fitPoints.back());
    }
    made = std::move(s);
  } else {
    return nullptr;
  }
  // Layer, colour, handle and extended data are the entity's own.
  const kit::EntityKind kind = made->kind;
  static_cast<kit::Entity&>(*made) = static_cast<const kit::Entity&>(unknown);
  made->kind = kind;
  return made;
}

}  // namespace

std::unique_ptr<CadDwgEntity> MakeDwgAdapter(kit::Entity& entity, const std::shared_ptr<kit::Database>& database,
                                             kit::BlockRecord* block, const kit::Insert* owner) {
  if (const auto* unknown = kit::As<kit::UnknownEntity>(&entity)) {
    if (auto read = KindOfClassTree(*unknown)) {
      auto adapter = AdapterOfKind(*read, owner);
      adapter->AttachOwned(std::move(read), unknown->dxfName, database, block);
      adapter->LoadProperties();
      return adapter;
    }
  }
  auto adapter = AdapterOfKind(entity, owner);
  adapter->Attach(&entity, database, block);
  adapter->LoadProperties();
  return adapter;
}

bool CadDwgBlockReference::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  const auto* insert = Kit<kit::Insert>();
  if (!insert) return false;
  const auto* block = database_ ? database_->blocks.Find(insert->blockName) : nullptr;
  refName_ = block ? block->name : insert->blockName;
  angle_ = insert->rotation;
  scale_[0] = insert->scale.x;
  scale_[1] = insert->scale.y;
  scale_[2] = insert->scale.z;
  type_ = kCode;
  return true;
}

bool CadDwgBlockReference::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* insert = Kit<kit::Insert>();
  if (!insert) return false;
  return SetPoint(point, SetHostPointFromKit(kit::OcsToWorld(insert->insertion, insert->normal), nullptr));
}

bool CadDwgBlockReference::GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset*) {
  const auto* insert = Kit<kit::Insert>();
  if (!insert || nested_ || !database_) return false;
  // One level: the block's entities placed in the world; a nested reference among them is handed out whole.
  kit::ExplodeLimits limits;
  limits.maxDepth = 1;
  auto children = kit::Explode(*insert, *database_, limits);
  if (children.empty()) return false;
  children_ = std::move(children);
  next_ = 0;
  return NextChild(child);
}

bool CadDwgBlockReference::GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset*) {
  if (!Kit<kit::Insert>() || next_ >= children_.size()) return false;
  return NextChild(child);
}

bool CadDwgBlockReference::NextChild(std::unique_ptr<CadEntity>& child) {
  auto adapter = MakeDwgAdapter(*children_[next_++], database_, owner_, Kit<kit::Insert>());
  if (auto* reference = dynamic_cast<CadDwgBlockReference*>(adapter.get())) reference->SetNested(true);
  adapter->SetDrawing(drawing_);
  child = std::move(adapter);
  return true;
}

bool CadDwgBlockReference::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow* row) {
  if (!database_ || !owner_) return false;
  if (refName_.empty()) return Refuse("it names no block: RefName is empty");
  kit::BlockRecord* block = database_->blocks.Find(refName_);
  if (!block) {
    // The placeholder a drawing shows for a block it does not have: a circle of radius 10 at the origin.
    block = database_->AddBlock(refName_);
    if (!block) return false;
    auto circle = std::make_unique<kit::Circle>();
    circle->radius = 10.0;
    circle->layer = std::string(1, '0');
    database_->Append(*block, std::move(circle));
    Notice("the drawing has no block " + refName_ + ", so one of a circle of radius 10 is made for it");
  }
  if (g.Type() != geo::GeometryType::Point && g.Type() != geo::GeometryType::Multipoint) {
    return Refuse("its shape is not a point");
  }
  const std::string blockName = block->name;
  for (const auto& p : ExportPoints(g)) {
    const auto position = HostPointToKit(p, g.HasZ());
    auto* insert = AppendNew<kit::Insert>(kCode);
    if (!insert) return false;
    insert->blockName = blockName;
    insert->scale = {scale_[0], scale_[1], scale_[2]};
    insert->insertion = position;  // with its height: a placed block keeps the point's Z
    insert->rotation = angle_;
    if (!row) continue;
    const auto* definition = database_->blocks.Find(blockName);
    if (!definition) continue;
    for (const auto& entity : definition->entities) {
      const auto* attdef = kit::As<kit::AttDef>(entity.get());
      if (!attdef) continue;
      const std::string tag = Trimmed(attdef->tag);
      const auto value = row->ValueOfFieldContaining(tag);
      if (!value || !host::IsValidFieldValue(*value, host::VariantType::Text)) continue;
      const auto text = value->AsText();
      if (!text) continue;
      kit::Attrib attribute;
      attribute.layer = attdef->layer;
      attribute.color = attdef->color;
      attribute.text = attdef->text;
      attribute.flags = attdef->flags;
      attribute.text.value = *text;
      attribute.tag = tag;
      // Offsets from the block's base point, unscaled and unrotated, as drawings have always placed them.
      const auto p0 = attdef->text.insertion - definition->basePoint;
      const auto a0 = attdef->text.alignment - definition->basePoint;
      attribute.text.insertion = position + p0;
      attribute.text.alignment = position + a0;
      attribute.owner = insert->handle;
      insert->attributes.push_back(std::move(attribute));
    }
  }
  return true;
}

}  // namespace mbx::cad
