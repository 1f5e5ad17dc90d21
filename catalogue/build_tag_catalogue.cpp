#include <cstdlib>

#include "catalogue/tag.h"
#include "module/host.h"
#include "settings/settings.h"

void build_tag_catalogue() {
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    // An empty list keeps the previous catalogue.
    if (track == nullptr) {
        return;
    }
    // The records of the earlier build are dropped (never freed) before the
    // first new one is made, so that a build cut short by lack of memory
    // never leaves an old tag in line with a new track.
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
        char path[track_path_room];
        if (compose_track_path(path, settings, track->name)) {
            record->has_tag = read_tag(path, record->tag);
        }
        tail->next = record;
        tail = record;
    }
}
