#include <cstdlib>
#include <cstring>

#include "catalogue/tag.h"
#include "module/host.h"
#include "settings/settings.h"

void build_tag_catalogue() {
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    // An empty list keeps the previous catalogue.
    if (track == nullptr) {
        return;
    }
    // Records of an earlier build are dropped, not freed: the host may still
    // be reading a title composed from them.
    catalogue_head.next = nullptr;
    TagRecord* tail = &catalogue_head;
    for (; track != nullptr; track = track->next) {
        auto* record = static_cast<TagRecord*>(std::malloc(sizeof(TagRecord)));
        // Out of memory: the tracks without a record show their file names.
        if (record == nullptr) {
            return;
        }
        record->has_tag = false;
        record->next = nullptr;
        char name[sizeof track->name + 1];
        const std::size_t length = strnlen(track->name, sizeof track->name);
        std::memcpy(name, track->name, length);
        name[length] = '\0';
        char path[track_path_room];
        if (compose_track_path(path, settings, name)) {
            record->has_tag = read_tag(path, record->tag);
        }
        tail->next = record;
        tail = record;
    }
}
