#pragma once

#include <span>

// One topic of the operator's manual: its number (the number the help window is asked
// for: 1 the main window, 2 the settings dialog), the number of the topic it sits under in
// the contents (0: at the top), its title and its text as HTML. A link to another topic is
// written "#topicN".
struct THelpTopic {
    int Number;
    int Parent;
    const char* Title; // UTF-8
    const char* Html;  // UTF-8
};

// The topics in the order of the contents: a topic's own topics follow it.
std::span<const THelpTopic> HelpTopics();
