// The layout detection service's answer, read without sending anything
// (the client's ParseJsonResponse).
#pragma once

#include <string>

#include "core/yolotypes.h"

// Reads the reply text; never raises. A top-level member that is missing or
// of another JSON type gives its default. In a detection, a missing member
// gives its default too, but one that is there with another type (null
// included) makes the reply unreadable: Success false and a Message that
// says so, as for a reply that is no JSON.
TYOLOResponse ParseYoloReply(const std::string& Text);
