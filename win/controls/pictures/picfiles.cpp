// .BMP files (see picfiles.h): bmp_write_bmp_file, bmp_read_bmp_file, bmp_write_bmp.
#include "controls/pictures/picfiles.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "host/draw/image.h"

static const char PICFILES_SOURCE[] = "bitmaps";
enum PicFilesLine { PICFILES_L_KIND = 601, PICFILES_L_WRITE = 602 };
const uint32_t PICFILES_HEADER = DIB_HEADER;

const uint16_t PICFILES_TYPE = 19778;  // "BM"

// The Bitmap's File as a path for the file system and its kind.
static int picfiles_path(Word index, std::string *path) {
    char16_t wide[1024];
    const char16_t *resource_text = nullptr;
    int32_t resource_number = 0;
    int kind = gui_file_property(index, wide, u".BMP", 1024, &resource_text, &resource_number);
    *path = image_path_utf8(wide);
    return kind;
}

static bool picfiles_write_all(int fd, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (n) {
        ssize_t k = write(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

bool bmp_write_bmp_file(QwGlobal block, const char *path) {
    const uint8_t *dib = static_cast<const uint8_t *>(qw_global_lock(block));
    if (!dib) return false;
    size_t size = qw_global_size(block);
    uint32_t bits = dib[14], used;
    memcpy(&used, dib + 32, 4);
    uint32_t entries = used ? used : bits <= 1 ? 2 : bits <= 4 ? 16 : bits <= 8 ? 256 : 0;
    uint8_t head[14] = {};
    uint16_t type = PICFILES_TYPE;
    uint32_t file_size = (uint32_t)(size + 14), offset = 54 + 4 * entries;
    memcpy(head, &type, 2);
    memcpy(head + 2, &file_size, 4);
    memcpy(head + 10, &offset, 4);
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    bool ok = fd >= 0 && picfiles_write_all(fd, head, sizeof head) && picfiles_write_all(fd, dib, size);
    if (fd >= 0 && close(fd) != 0) ok = false;
    qw_global_unlock(block);
    return ok;
}

int bmp_read_bmp_file(int fd, QwGlobal *out) {
    *out = 0;
    struct stat st {};
    uint8_t head[14];
    int result = -2;
    if (fstat(fd, &st) == 0 && st.st_size > 54 && read(fd, head, 14) == 14 && head[0] == 'B' && head[1] == 'M') {
        size_t size = (size_t)st.st_size - 14;
        QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        uint8_t *d = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
        uint32_t header = 0;
        bool ok = d && read(fd, d, PICFILES_HEADER) == (ssize_t)PICFILES_HEADER;
        if (ok) memcpy(&header, d, 4);
        // The colour table and pixels follow the header, whatever its length: they move up to
        // follow a 40-byte one.
        ok = ok && header >= PICFILES_HEADER && header <= size && lseek(fd, 14 + (off_t)header, SEEK_SET) >= 0;
        size_t rest = ok ? size - header : 0;
        ok = ok && read(fd, d + PICFILES_HEADER, rest) == (ssize_t)rest;
        if (ok) memcpy(d, &PICFILES_HEADER, 4);
        uint32_t compression = 0;
        if (ok) memcpy(&compression, d + 16, 4);
        if (d) qw_global_unlock(block);
        // Run-length compressed pictures have no decoder here.
        ok = ok && (compression == 0 || compression == 3);
        if (ok) {
            *out = block;
            result = 1;
        } else if (block) {
            qw_global_free(block);
        }
    }
    close(fd);
    return result;
}

void bmp_write_bmp(Word index) {
    std::string path;
    if (picfiles_path(index, &path) != GFK_BMP) err_raise(EN_DOMAIN, PIC_DETAIL_FILE_TYPE, 0, PICFILES_SOURCE, PICFILES_L_KIND);
    QwGlobal block = (QwGlobal)pic_image(index);
    if (block && !bmp_write_bmp_file(block, path.c_str())) err_raise(EN_DOMAIN, 0, 0, PICFILES_SOURCE, PICFILES_L_WRITE);
}
