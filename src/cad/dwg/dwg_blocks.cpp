// Block references with their children and attributes, and the factory that picks an adapter by entity kind.
#include <cmath>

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

}  // namespace

std::unique_ptr<CadDwgEntity> MakeDwgAdapter(kit::Entity& entity, const std::shared_ptr<kit::Database>& database,
                                             kit::BlockRecord* block, const kit::Insert* owner) {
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
