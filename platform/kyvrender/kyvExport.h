#pragma once
// The renderer library is built with hidden visibility; only what carries this mark is
// reachable from the mesh library and the renderer.
#define KYVRENDER_API __attribute__((visibility("default")))
