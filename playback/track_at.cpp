/*
 * Steps through the host's list and the catalogue together, so that both pointers stand for the
 * same index.
 */
#include "playback/track_at.h"

#include "catalogue/tag.h"
#include "host/host.h"

const host::TrackRecord* track_at(std::uint32_t index, TagRecord*& record) {
    const host::TrackRecord* track = host::at<host::TrackRecord*>(host::track_list_head);
    record = catalogue_head.next;
    for (std::uint32_t i = 0; i < index && track != nullptr; ++i) {
        track = track->next;
        // A shorter catalogue leaves record null while track goes on.
        if (record != nullptr)
            record = record->next;
    }
    return track;
}
