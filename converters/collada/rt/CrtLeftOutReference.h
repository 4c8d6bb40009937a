#pragma once

#include <string>

// A reference into another document that could not be followed, so that what it names is
// missing from the scene.
struct CrtLeftOutReference
{
    std::string m_reference; // as its document writes it
    std::string m_document;  // the local path of the document that holds it
    std::string m_target;    // the local file it names; empty when it names none on this machine
    std::string m_reason;    // why, in plain words
};
