#pragma once

#include <string>

// A reference that could not be followed (into another document that cannot be read, or to
// an id that names nothing or an element of another kind), so that what it names is missing
// from the scene.
struct CrtLeftOutReference
{
    std::string m_reference; // as its document writes it
    std::string m_document;  // the local path of the document that holds it
    std::string m_target;    // the local file it names when that cannot be read; empty otherwise
    std::string m_reason;    // why, in plain words (it may quote an id of the document)
};
