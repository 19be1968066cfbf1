// quorva_reslib: writes the resource library and the program's own menus into the program file's
// resource table (controls/pictures/reslibrary.h), in place; the build runs it on the program.
//
//   quorva_reslib PROGRAM
//
// Exit code 0, or 1 with a message.
#include <cstdio>

#include "controls/pictures/reslibrary.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: quorva_reslib PROGRAM\n");
        return 1;
    }
    bool damaged = false;
    ResourceUpdate *u = resource_update_begin(argv[1], argv[1], &damaged);
    if (!u) {
        fprintf(stderr, "quorva_reslib: cannot update %s%s\n", argv[1], damaged ? " (its resource table is damaged)" : "");
        return 1;
    }
    if (!reslib_add(u)) {
        resource_update_abandon(u);
        fprintf(stderr, "quorva_reslib: cannot add the resources\n");
        return 1;
    }
    if (!resource_write(u)) {
        fprintf(stderr, "quorva_reslib: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
