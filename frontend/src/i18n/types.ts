// Shapes of the message packs: nested objects whose leaves are texts or, for the mascot, lists of texts.
export type MessageValue = string | readonly string[] | MessageTree
export interface MessageTree {
  [key: string]: MessageValue
}

// One pack: its tree per language, everything under one top-level key named after the pack.
export interface Pack {
  zh?: MessageTree
  en?: MessageTree
}

export type Lang = 'zh' | 'en'
export type MessageParams = Record<string, string | number>
