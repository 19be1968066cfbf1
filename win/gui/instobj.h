// GUI objects of class instances: a class based on a GUI class (the class made for a GUI class
// holds an unregistered object block of that class in its GUI word) gives each instance a GUI
// object made from the property pairs of ⎕NEW's argument and bound to the instance's space.
#pragma once

#include "memory/ws.h"

// The GUI class number a class space stands for, or -1 when it holds no object block.
int gui_class_of_space(Word *space);
// Whether a GUI class knows the name (a simple character array of rank <= 1) as a property
// that can be given when an object is made.
bool gui_class_takes_property(int cls, Word name);
// Makes the GUI object described by the property list (the class name, then name-value pairs,
// as ⎕WC takes them) under the object of the instance's parent space (the Root when none) and
// binds it to the instance; answers its index. Errors of the list are ⎕WC's.
Word gui_instance_create(Word *instance, Word list);
