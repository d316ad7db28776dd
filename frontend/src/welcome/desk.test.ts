import { describe, expect, it } from 'vitest'
import type { TreeNode } from '@/lib/hostTypes'
import { crumbOf, fileBadge } from './badges'
import { barHeight, compositionBar, sizeText, workspaceStats } from './deskStats'
import { bodyFacts, firstHeading, plainText, shownExcerpt } from './excerpt'
import { deskClasses, footerNeedsPetRoom, nextAutoDesk, nextRailFlag, railMaxWidth } from './layout'
import { greetingKey, relativeTime } from './relativeTime'

const t = (key: string, params?: Record<string, string | number>) =>
  params ? `${key}:${Object.values(params).join(',')}` : key

describe('excerpt', () => {
  it.each([
    ['1,599 characters stay whole', 'a'.repeat(1599), 1599],
    ['a 。 beyond 1,400 cuts after it', 'a'.repeat(1450) + '。' + 'b'.repeat(300), 1451],
    ['a 。 before 1,400 does not cut', 'a'.repeat(1300) + '。' + 'b'.repeat(400), 1600],
    ['a ". " beyond 1,400 cuts after the stop', 'a'.repeat(1500) + '. ' + 'b'.repeat(200), 1501],
    ['no mark cuts at 1,600', 'a'.repeat(2000), 1600],
  ])('%s', (_name, text, length) => {
    expect(shownExcerpt(text).length).toBe(length)
  })

  it.each([
    ['# Title\n\nSome **bold** _text_ ~~x~~', 'Title Some bold text x'],
    ['- item\n> quote\n1. first\n   ## h2', 'item quote first h2'],
    ['see [the link](http://x) and ![pic](a.png) `code` end', 'see the link and end'],
    ['a\n```js\nconst x = 1\n```\nb', 'a b'],
    ['| a | b |\n|---|---|\nafter\n---\n***', 'after'],
    ['  <p>Hi <b>there</b></p><script>alert(1)</script><style>p{}</style>', 'Hi there'],
  ])('plain text of %j', (body, plain) => {
    expect(plainText(body)).toBe(plain)
  })

  it.each([
    ['intro\n   # **My** _Doc_\n# Second', 'My Doc'],
    ['## only level two\n', null],
    ['<p>x</p><h1>Rich <em>title</em></h1>', 'Rich title'],
    ['# ' + 'x'.repeat(50), 'x'.repeat(40)],
  ])('first heading of %j', (body, heading) => {
    expect(firstHeading(body)).toBe(heading)
  })

  it('counts non-blank characters, words and lines of every line ending', () => {
    const facts = bodyFacts('# 标题\r\nhello world\rone\n')
    expect(facts).toMatchObject({ chars: 15, words: 4, lines: 4, heading: '标题' })
  })
})

const file = (name: string, mtimeMs: number | null, size: number | null = 10): TreeNode => ({
  name, path: `/ws/${name}`, kind: 'file', children: null, size, mtimeMs,
})
const dir = (children: TreeNode[]): TreeNode => ({ name: 'ws', path: '/ws', kind: 'dir', children, size: null, mtimeMs: null })

describe('workspaceStats', () => {
  const now = new Date(2026, 11, 16, 15, 0).getTime()
  const daysAgo = (n: number, hour = 10) => new Date(2026, 11, 16 - n, hour).getTime()

  it('groups files, sums sizes, buckets the week and keeps the eight newest', () => {
    const files = [
      file('a.md', daysAgo(0), 100), file('b.qd', daysAgo(0)), file('c.py', daysAgo(1)), file('d.txt', daysAgo(6, 0)),
      file('e.png', daysAgo(7)), file('f.md', null, null),
      ...Array.from({ length: 6 }, (_, i) => file(`old${i}.md`, daysAgo(30 + i))),
    ]
    const stats = workspaceStats(dir(files), now)
    expect(stats).toMatchObject({ files: 12, bytes: 100 + 10 * 10, md: 8, qd: 1, code: 2, other: 1, truncated: false })
    expect(stats.days).toEqual([1, 0, 0, 0, 0, 1, 2])
    expect(stats.weekTotal).toBe(4)
    expect(stats.streak).toBe(2)
    expect(stats.recent).toHaveLength(8)
    expect(stats.recent.slice(0, 2).map((r) => r.name).sort()).toEqual(['a.md', 'b.qd'])
    expect(stats.recent.map((r) => r.mtimeMs)).toEqual([...stats.recent.map((r) => r.mtimeMs)].sort((x, y) => y - x))
  })

  it('a change only yesterday gives a streak of 0', () => {
    expect(workspaceStats(dir([file('a.md', daysAgo(1))]), now).streak).toBe(0)
  })

  it('stops after 60,000 nodes and marks the result truncated', () => {
    const many = Array.from({ length: 60_500 }, (_, i) => file(`f${i}.md`, null))
    const stats = workspaceStats(dir(many), now)
    expect(stats.truncated).toBe(true)
    expect(stats.files).toBe(59_999)
    expect(workspaceStats(dir(many.slice(0, 100)), now).truncated).toBe(false)
  })

  it.each([
    [1023, '1023 B'],
    [1024 * 12 + 900, '12 KB'],
    [1.5 * 1024 ** 2, '1.5 MB'],
    [2 * 1024 ** 3, '2.0 GB'],
  ])('size %d is %s', (bytes, text) => expect(sizeText(bytes)).toBe(text))

  it('composition bar leaves out empty groups; bars are 4 % for nothing', () => {
    const stats = workspaceStats(dir([file('a.md', null), file('b.md', null), file('c.png', null)]), now)
    expect(compositionBar(stats).map((s) => [s.group, s.width])).toEqual([
      ['md', 'calc(66.667% - 1.000px)'],
      ['other', 'calc(33.333% - 1.000px)'],
    ])
    expect([barHeight(0, [0, 2]), barHeight(1, [0, 2]), barHeight(2, [0, 2])]).toEqual([4, 56, 100])
  })
})

describe('layout', () => {
  it('the automatic desk flag switches on at 1000×520 and off only below 960 or 480', () => {
    const steps: Array<[number, number, boolean]> = [
      [999, 600, false], [1000, 519, false], [1000, 520, true], [970, 500, true],
      [959, 500, false], [990, 600, false], [1200, 700, true], [1200, 479, false], [0, 0, false],
    ]
    let flag = false
    for (const [w, h, expected] of steps) {
      flag = nextAutoDesk(flag, w, h)
      expect([w, h, flag]).toEqual([w, h, expected])
    }
  })

  it('the rail flag turns on at 1240 and stays down to 1200, never without a workspace', () => {
    expect(nextRailFlag(false, true, true, 1239)).toBe(false)
    expect(nextRailFlag(false, true, true, 1240)).toBe(true)
    expect(nextRailFlag(true, true, true, 1200)).toBe(true)
    expect(nextRailFlag(true, true, true, 1199)).toBe(false)
    expect(nextRailFlag(true, true, false, 1600)).toBe(false)
    expect(nextRailFlag(true, false, true, 1600)).toBe(false)
  })

  it.each([
    [700, 800, false, 'size-sm', false, true],
    [1000, 800, false, 'size-lg', false, true],
    [1300, 620, false, 'size-lg', true, false],
    [1280, 800, false, 'size-xl', false, false],
    [1280, 800, true, 'size-xl', false, true],
  ])('desk %d×%d rail %s → %s compact %s tight %s', (w, h, rail, size, compact, tight) => {
    expect(deskClasses(w, h, rail, 208)).toMatchObject({ size, compact, tight })
  })

  it('rail width bounds and the mascot room of the footer', () => {
    expect(railMaxWidth(1000)).toBe(200)
    expect(railMaxWidth(1300)).toBe(308)
    expect(railMaxWidth(2000)).toBe(360)
    expect(footerNeedsPetRoom(1200, 68)).toBe(true)
    expect(footerNeedsPetRoom(2400, 68)).toBe(false)
  })
})

describe('relative times, greetings and badges', () => {
  const now = new Date(2026, 11, 16, 15, 30).getTime()
  it.each([
    [now - 30_000, 'welcome.desk.tJustNow'],
    [now + 90_000, 'welcome.desk.tJustNow'],
    [now - 5 * 60_000, 'welcome.desk.tMinutes:5'],
    [new Date(2026, 11, 16, 9, 0).getTime(), 'welcome.desk.tHours:6'],
    [new Date(2026, 11, 15, 23, 5).getTime(), 'welcome.desk.tYesterday:23:05'],
    [new Date(2026, 2, 4).getTime(), '03-04'],
    [new Date(2025, 2, 4).getTime(), '2025-03-04'],
  ])('%d → %s', (ms, text) => expect(relativeTime(ms, t, now)).toBe(text))

  it.each([
    [4, 'welcome.desk.greetLate'], [5, 'welcome.desk.greetMorning'], [11, 'welcome.desk.greetNoon'],
    [13, 'welcome.desk.greetAfternoon'], [22, 'welcome.desk.greetEvening'], [23, 'welcome.desk.greetLate'],
  ])('hour %d greets with %s', (hour, key) => expect(greetingKey(hour)).toBe(key))

  it.each([
    ['a.qd', 'QD', 'qd', 'welcome.desk.kindQd'],
    ['a.md', 'MD', 'md', 'welcome.desk.kindMd'],
    ['main.python3', 'FILE', 'other', 'welcome.desk.kindOther'],
    ['app.json', 'JSON', 'code', 'welcome.desk.kindCode'],
    ['notes.text', 'TEXT', 'code', 'welcome.desk.kindText'],
    ['x.pptx', 'PPT', 'other', 'welcome.desk.kindSlide'],
    ['x.pdf', 'PDF', 'pdf', 'welcome.desk.kindPdf'],
  ])('%s → %s %s', (name, badge, tone, kindKey) => expect(fileBadge(name)).toEqual({ badge, tone, kindKey }))

  it('the crumb is the last two folders', () => {
    expect(crumbOf('/home/me/docs/notes/a.md')).toBe('docs / notes')
    expect(crumbOf('/a.md')).toBe('')
  })
})
