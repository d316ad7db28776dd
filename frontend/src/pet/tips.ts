// The mascot's tips: when each is requested is the store's business; this is how each shows.
export type Mood = 'idle' | 'happy' | 'greet' | 'sleepy' | 'read' | 'alert' | 'focus' | 'think'

export type BubbleKind = 'info' | 'ok' | 'warn'

export interface TipRequest {
  key: string
  // 1 a feature tip, 2 an ordinary one, 3 urgent.
  priority?: number
  cooldownMs?: number
  onceKey?: string
  mood?: Mood
  ms?: number
  kind?: BubbleKind
  params?: Record<string, string | number>
  minGapMs?: number
}

const MIN = 60_000

const TIPS = {
  startWrite: { priority: 2, cooldownMs: 30 * MIN },
  write25: { priority: 2, cooldownMs: 20 * MIN, mood: 'greet', ms: 3600 },
  stuck: { priority: 2, cooldownMs: 20 * MIN, mood: 'think', ms: 3200 },
  milestone: { priority: 2, cooldownMs: 2 * MIN },
  unsaved: { priority: 2, cooldownMs: 5 * MIN, mood: 'greet', ms: 3800 },
  untitled: { priority: 2, cooldownMs: 5 * MIN, mood: 'greet', ms: 3800 },
  outline: { priority: 1, cooldownMs: 30 * MIN, onceKey: 'feature.outline' },
  enterRead: { priority: 2, cooldownMs: 0, mood: 'read' },
  readHalf: { priority: 2, cooldownMs: 0, mood: 'read', ms: 3200 },
  readEnd: { priority: 2, cooldownMs: 0, mood: 'happy' },
  eyeRest: { priority: 2, cooldownMs: 15 * MIN, mood: 'greet', ms: 3600 },
  previewBar: { priority: 1, cooldownMs: 30 * MIN, onceKey: 'feature.previewBar' },
  saveFail: { priority: 3, cooldownMs: 20_000, mood: 'alert', ms: 5200, kind: 'warn', minGapMs: 0 },
  saveFailEncoding: { priority: 3, cooldownMs: 20_000, mood: 'alert', ms: 5200, kind: 'warn', minGapMs: 0 },
  autoSave: { priority: 1, cooldownMs: 30 * MIN, onceKey: 'feature.autoSave' },
  tabs: { priority: 1, cooldownMs: 30 * MIN, onceKey: 'feature.tabs' },
  fullscreen: { priority: 1, cooldownMs: 30 * MIN, onceKey: 'feature.fullscreen' },
  exportDone: { priority: 1, cooldownMs: 5 * MIN },
} satisfies Record<string, Omit<TipRequest, 'key'>>

export type TipKey = keyof typeof TIPS

export function tipRequest(key: TipKey, params?: TipRequest['params']): TipRequest {
  return { key, ...(TIPS[key] as Omit<TipRequest, 'key'>), params }
}
