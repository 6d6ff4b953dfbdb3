#pragma once

namespace kivano::Compositor {

// Whether a compositing manager owns the screen. Without one, translucent windows come out
// black, so panels paint opaque and cut their rounded corners with a mask instead.
bool isActive();

} // namespace kivano::Compositor
