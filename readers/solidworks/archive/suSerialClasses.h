#pragma once
// The classes the display-list stream may name as objects, each under the name the
// stream stores, with its registered base and schema. Every archive the reader opens
// creates its objects from this registry.
#include "platform/mfc/ClassRegistry.h"

const mfc::CClassRegistry& suSerialClasses();
