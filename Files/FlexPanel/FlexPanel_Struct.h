#pragma once
// Flex-panel nodes as script structs: style keys after the flex-box names,
// "name", "data", child panels under "nodes" and elements under
// "layerElements", read into a node tree and written back. Main thread only.
#include "Platform/Flex/Flex.h"

struct RValue;

// Resolves the variable ids of the style keys; again only after the name
// tables changed. FlexPanel_NewNode calls it.
void FlexPanel_InitStyleKeyIds();

// Applies a struct to a node just made. False when any key of it or of its
// descendants was unknown; a value that is no struct changes nothing. Nodes
// nested deeper than flex::kMaxTreeDepth are reported and not made.
bool FlexPanel_NodeFromStruct(flex::Node* node, RValue* value);
// out becomes a new struct describing the node and its subtree; false when
// the tree is deeper than flex::kMaxTreeDepth, whose nodes at that level are
// then written without their "nodes".
bool FlexPanel_NodeToStruct(flex::Node* node, RValue* out);
// "unknown flexpanel style key " and the last unknown key's name; empty
// before the first.
const char* FlexPanel_LastConversionMessage();
