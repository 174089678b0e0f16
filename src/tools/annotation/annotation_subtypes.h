#pragma once

// The subtypes of an annotation class: one per annotation class on its class-id field, named as the class.

#include <cstdint>

#include "host/core/status.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/table.h"

namespace mbx::tools::annotation {

/// Gives `output` a subtype for each annotation class stored with it, adding and storing them one at a time with a
/// cancel check and a progress text after each. Storing them all in one write would show the texts for work not yet
/// done and leave no point between two additions at which a cancel could stop. A class that has subtypes on its
/// class-id field already keeps them and gains only the codes it lacks; one that gets the field here also gets the
/// first class's id as its default subtype, which is written to `defaultSubtype`.
///
/// Status::Ok when done, and at once with nothing changed for a single class, which needs no subtypes. Status::Fail
/// on a cancel, whether seen before the first addition or after any (what was added stays), for a table without
/// annotation classes or without the class-id field, and for subtypes kept on another field. Throws GeodataError when
/// a subtype cannot be stored.
host::Status AddAnnotationClassSubtypes(host::framework::TrackCancel* trackCancel, host::geodata::Table& output,
                                        std::int32_t& defaultSubtype);

}  // namespace mbx::tools::annotation
