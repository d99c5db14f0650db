/*
 * Holds only the defaulted destructor of the abstract framed link.
 */
#include "link/FramedLink.h"

namespace transport {

FramedLink::~FramedLink() = default;

}  // namespace transport
