#pragma once

// Mesh headers (type 105): the face indices and vertex coordinates of an indexed mesh, held by matrix components.

#include <memory>

#include "dgn/core/bitmap.h"
#include "dgn/core/graphic_element.h"
#include "dgn/elements/element_kind.h"
#include "dgn/elements/matrix_elements.h"

namespace mbx::dgn::elements {

class DgnMeshHeader;

struct MeshHeaderBody {
  std::uint32_t count = 0;
  std::uint32_t meshType = 1;  // 1 indexed, 6 a quad grid
  template <class Archive>
  void Fields(Archive& a) {
    a(count, meshType);
  }
};

class DgnMeshHeaderInterface : public GraphicElementInterfaceBase {
 public:
  /// The mesh built last, or null; nothing is resolved here.
  virtual const DgnObjectPair* GetMesh() const = 0;
  virtual std::uint32_t GetMeshType() const = 0;
  virtual void SetMeshType(std::uint32_t type) = 0;
};

class DgnMeshHeaderCompanion final : public GraphicCompanion<DgnMeshHeader, DgnMeshHeaderInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  const DgnObjectPair* GetMesh() const override;
  std::uint32_t GetMeshType() const override;
  void SetMeshType(std::uint32_t type) override;
};

/// Finds its matrix components by their class at any depth, never by a type number alone: a record of a matrix's
/// type that was kept raw is not a matrix. Only an indexed mesh is built; any other draws nothing.
class DgnMeshHeader final
    : public RecordKind<DgnMeshHeader, DgnGraphicElement, DgnMeshHeaderCompanion, MeshHeaderBody> {
 public:
  static constexpr std::uint16_t kType = 105;
  DgnMeshHeader();
  /// The create contract, and the 3D bit in a 3D document: only a record that carries it reads back as a mesh.
  static DgnMeshHeaderCompanion* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model);
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// The mesh's matrices are not transformed with it; it refuses rather than answer true unmoved.
  bool Transform(const Matrix4&) override { return false; }
  /// Finds the matrices and builds the mesh; true when one was built.
  bool ResolveMesh();
  const DgnObjectPair* GetMesh() const { return mesh_.get(); }
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() {
    body_.count = GetComponentCount();
    ResolveMesh();
  }
  // The copy builds its own mesh when first drawn.
  void CopyOwnFields(const DgnMeshHeader& source) { RecordKind::CopyOwnFields(source); }

 private:
  std::unique_ptr<DgnObjectPair> mesh_;
};

}  // namespace mbx::dgn::elements
