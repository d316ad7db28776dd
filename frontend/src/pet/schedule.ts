// The mascot's day schedule: water reminders at minutes 1 and 31 of every hour, lunch at 12:00
// and the end of the day at 17:30, in local time.

export type SlotKind = 'half' | 'lunch' | 'offwork'

export interface RemindSlot {
  at: number
  kind: SlotKind
}

const REMIND_MINUTES = [1, 31]

// The first slot later than `now`; lunch and the end of the day win over a reminder at the same time.
export function nextRemindSlot(now: number): RemindSlot {
  const d = new Date(now)
  const [y, m, day, h] = [d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]
  const half =
    REMIND_MINUTES.map((min) => new Date(y, m, day, h, min).getTime()).find((at) => at > now) ??
    new Date(y, m, day, h + 1, REMIND_MINUTES[0]).getTime()
  let best: RemindSlot = { at: half, kind: 'half' }
  for (const [kind, hour, min] of [['lunch', 12, 0], ['offwork', 17, 30]] as const) {
    const at = new Date(y, m, day, hour, min).getTime()
    if (at > now && at <= best.at) best = { at, kind }
  }
  return best
}
