/*
 * Builds a drawable mesh from the integer and double matrix blocks found among a mesh header's
 * components, and sends it to a geometry sink. ResolveMesh does the building, and Draw calls it
 * when no mesh is held yet. The result is kept in mesh_, which is also what GetMesh hands out.
 */
#include "dgn/elements/mesh_header.h"

#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/elements/dimension.h"

namespace mbx::dgn::elements {

const DgnObjectPair* DgnMeshHeaderCompanion::GetMesh() const { return Element().GetMesh(); }
std::uint32_t DgnMeshHeaderCompanion::GetMeshType() const { return Element().GetBody().meshType; }
void DgnMeshHeaderCompanion::SetMeshType(std::uint32_t type) { Element().MutableBody().meshType = type; }

DgnMeshHeader::DgnMeshHeader() : RecordKind(kType) { MarkNewKind(); }

DgnMeshHeaderCompanion* DgnMeshHeader::Create(DgnDocument& document, std::uint32_t list, std::uint32_t model) {
  DgnMeshHeaderCompanion* made = RecordKind::Create(document, list, model);
  if (document.Is3d()) made->Element().Set3d();
  return made;
}

bool DgnMeshHeader::ResolveMesh() {
  const DgnMatrixIntData* indices = nullptr;
  const DgnMatrixDoubleData* vertices = nullptr;
  if (auto components = CreateComponentIterator(nullptr)) {
    // The blocks may sit below a matrix header rather than directly under the mesh, so the search
    // goes down through nested components.
    components->Filter().descend = true;
    while (DgnElement* e = components->Next()) {
      // The first block of each class wins; later ones are passed over.
      if (indices == nullptr) indices = ElementCast<DgnMatrixIntData>(e);
      if (vertices == nullptr) vertices = ElementCast<DgnMatrixDoubleData>(e);
    }
  }
  if (body_.meshType != 1 || indices == nullptr || vertices == nullptr) return false;
  mesh_ = std::make_unique<DgnObjectPair>(static_cast<std::int32_t>(body_.meshType), indices->GetBody().values,
                                          vertices->GetBody().values);
  return true;
}

void DgnMeshHeader::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  // A held mesh is drawn again without another search. Nothing is sent, not even the symbology,
  // when none can be built.
  if (!mesh_ && !ResolveMesh()) return;
  SendSymbology(*this, sink);
  if (const FillSettings* fill = PeekFillSettings()) {
    sink.BeginFill(*fill);
    sink.DrawObject(*mesh_, 0);
    sink.EndFill(*fill);
  } else {
    sink.DrawObject(*mesh_, 1);
  }
}

void DgnMeshHeader::Dump(const LineCallback& line) const {
  line(body_.meshType == 6 ? "Mesh Header - type QGRID" : "Mesh Header - type INDEXED");
  DgnGraphicElement::Dump(line);
  line(nullptr);
}

}  // namespace mbx::dgn::elements
