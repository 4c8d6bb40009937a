#pragma once
// kyvgeolib is built with hidden visibility; the renderer sees only what carries this mark.
#define KYVGEOLIB_API __attribute__((visibility("default")))
