// Relative times of the desk (recent rows, the continue card, recent changes).
export type Translate = (key: string, params?: Record<string, string | number>) => string

const pad = (n: number) => String(n).padStart(2, '0')
const dayStart = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()

export function relativeTime(ms: number, t: Translate, now: number = Date.now()): string {
  const diff = now - ms
  if (diff < 60_000) return t('welcome.desk.tJustNow')
  if (diff < 3_600_000) return t('welcome.desk.tMinutes', { n: Math.floor(diff / 60_000) })
  const then = new Date(ms)
  const today = new Date(now)
  const startToday = dayStart(today)
  if (ms >= startToday) return t('welcome.desk.tHours', { n: Math.floor(diff / 3_600_000) })
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1).getTime()
  if (ms >= yesterday) return t('welcome.desk.tYesterday', { t: `${pad(then.getHours())}:${pad(then.getMinutes())}` })
  const md = `${pad(then.getMonth() + 1)}-${pad(then.getDate())}`
  return then.getFullYear() === today.getFullYear() ? md : `${then.getFullYear()}-${md}`
}

// The classic screen's time of a recent file: MM-DD HH:MM in the current year, else YYYY-MM-DD.
export function shortStamp(ms: number, now: number = Date.now()): string {
  const d = new Date(ms)
  const md = `${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
  if (d.getFullYear() === new Date(now).getFullYear()) return `${md} ${pad(d.getHours())}:${pad(d.getMinutes())}`
  return `${d.getFullYear()}-${md}`
}

// The greeting key by the hour.
export function greetingKey(hour: number): string {
  if (hour >= 5 && hour <= 10) return 'welcome.desk.greetMorning'
  if (hour === 11 || hour === 12) return 'welcome.desk.greetNoon'
  if (hour >= 13 && hour <= 17) return 'welcome.desk.greetAfternoon'
  if (hour >= 18 && hour <= 22) return 'welcome.desk.greetEvening'
  return 'welcome.desk.greetLate'
}

// The head's date: one English text, or the Chinese month-day and weekday.
export function dateTexts(now: Date, english: boolean): string[] {
  if (english) {
    const weekday = new Intl.DateTimeFormat('en-US', { weekday: 'long' }).format(now)
    const month = new Intl.DateTimeFormat('en-US', { month: 'long' }).format(now)
    return [`${weekday}, ${month} ${now.getDate()}`]
  }
  return [
    new Intl.DateTimeFormat('zh-CN', { month: 'long', day: 'numeric' }).format(now),
    new Intl.DateTimeFormat('zh-CN', { weekday: 'long' }).format(now),
  ]
}
