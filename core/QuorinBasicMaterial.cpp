#include "core/QuorinBasicMaterial.h"
