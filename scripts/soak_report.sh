# The soak run's report from its work folder (sourced by scripts/soak.sh):
#   facts.txt    "key value..." lines of the run
#   samples.txt  "label name pid rss_kB hwm_kB fds" per program, and
#                "label - ipc=N procs=N" per snapshot (labels warm and end)
#   clips.txt    clipscan's line per closed clip:
#                "path ch C frames F serials FIRST LAST breaks B closed"

soak_fact() { # work key
  sed -n "s/^$2 //p" "$1/facts.txt" | tail -n1
}

# Per camera, the continuous clips sorted by their first frame must cover
# every frame from the first on (event and motion clips are excerpts); frames
# out of order inside any clip count apart.
soak_serial_gaps() { # clips.txt
  sort -k3,3n -k7,7n "$1" | awk '
    { breaks += $10 }
    $5 == 0 || tolower($1) ~ /event|motion/ { next }
    { ch = $3; first = $7; last = $8
      if (frames_of[ch] > 0 && first > reach[ch] + 1) { gaps[ch]++; missing[ch] += first - reach[ch] - 1 }
      if (!(ch in reach) || last > reach[ch]) reach[ch] = last
      frames_of[ch] += $5 }
    END { for (c = 0; c < 4; ++c) if (c in reach) printf "camera %d: %d gaps, %d frames missing; ", c, gaps[c] + 0, missing[c] + 0
          printf "frames out of order inside clips: %d", breaks + 0 }'
}

# One row per program: RSS after 1 minute and at the end, its growth, the
# peak, descriptors, and whether the pid changed between the two (a restart
# hides a leak and is itself worth a look).
soak_program_table() { # samples.txt
  awk '
    $2 == "-" { next }
    { key = $2; if (!(key in order)) { order[key] = ++n; names[n] = key }
      pid[$1, key] = $3; rss[$1, key] = $4; hwm[$1, key] = $5; fds[$1, key] = $6 }
    END {
      printf "%-24s %10s %10s %8s %10s %9s %8s  %s\n", "program", "RSS 1 min", "RSS end", "growth", "peak RSS", "fds 1 min", "fds end", "note"
      for (i = 1; i <= n; ++i) {
        k = names[i]
        w = ((("warm", k) in rss)); e = ((("end", k) in rss))
        note = ""
        if (!w) note = "started after 1 min"
        else if (!e) note = "gone at the end"
        else if (pid["warm", k] != pid["end", k]) note = "restarted"
        growth = (w && e) ? sprintf("%+d", rss["end", k] - rss["warm", k]) : "-"
        printf "%-24s %10s %10s %8s %10s %9s %8s  %s\n", k, w ? rss["warm", k] " kB" : "-", e ? rss["end", k] " kB" : "-", growth,
          e ? hwm["end", k] " kB" : "-", w ? fds["warm", k] : "-", e ? fds["end", k] : "-", note
      }
    }' "$1"
}

# Clips by kind, from their folder (a pool folder such as system/eventF, or
# EventMovie) and camera.
soak_clip_kinds() { # clips.txt
  awk '{ p = tolower($1); k = p ~ /event/ ? "event" : p ~ /motion/ ? "motion" : "always"; c[k " camera " $3]++ }
       END { for (k in c) printf "%s %d, ", k, c[k] }' "$1" | tr ',' '\n' | sed 's/^ //' | sort | paste -sd, | sed 's/,/, /g'
}

soak_snapshot_field() { # samples.txt label field
  awk -v l="$2" -v f="$3" '$1 == l && $2 == "-" { for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == f) print kv[2] } }' "$1"
}

soak_report() { # work folder
  local w=$1 made kinds present
  made=$(wc -l < "$w/clips.txt")
  present=$(soak_fact "$w" clips_present)
  kinds=$(soak_clip_kinds "$w/clips.txt")
  cat <<EOF
soak run: $(soak_fact "$w" setup)
board starts: $(soak_fact "$w" boots_before) when the run began, $(soak_fact "$w" boots_after) at the end
shocks sent: $(soak_fact "$w" shocks)
HTTP: $(soak_fact "$w" http)
GUI: $(soak_fact "$w" gui)
plates: $(soak_fact "$w" plates)
clips made: $made (${kinds%, })
clips deleted: $((made - ${present:-0})), on the cards at the end: ${present:-0}
serial gaps of the continuous clips: $(soak_serial_gaps "$w/clips.txt")
largest watchdog gap: $(soak_fact "$w" wdt_ms) ms
IPC objects: $(soak_snapshot_field "$w/samples.txt" warm ipc) after 1 min, $(soak_snapshot_field "$w/samples.txt" end ipc) at the end, $(soak_fact "$w" left_ipc) after the stop
board processes: $(soak_snapshot_field "$w/samples.txt" warm procs) after 1 min, $(soak_snapshot_field "$w/samples.txt" end procs) at the end, after the stop: $(soak_fact "$w" left_procs | wc -w) $(soak_fact "$w" left_procs)
memory and descriptors per program:
$(soak_program_table "$w/samples.txt")
EOF
}
