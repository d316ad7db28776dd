// The code editor's look in the program's light and dark themes: the editor chrome from the
// theme's CSS variables, and the syntax colours of each theme.
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language'
import type { Extension } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { tags as t } from '@lezer/highlight'

// Named twice so the editor's own size holds: a lone monospace takes the smaller fixed-pitch size.
const MONO = 'monospace, monospace'

function chrome(dark: boolean): Extension {
  return EditorView.theme(
    {
      '&': {
        height: '100%',
        fontSize: 'var(--tv-font-size, 13px)',
        color: 'var(--tv-fg)',
        backgroundColor: 'var(--tv-bg)',
      },
      '&.cm-focused': { outline: 'none' },
      '.cm-scroller': {
        fontFamily: `var(--tv-text-font-family, ${MONO})`,
        lineHeight: '1.65',
      },
      '.cm-content': { caretColor: 'var(--tv-cm-caret)' },
      '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--tv-cm-caret)', borderLeftWidth: '2px' },
      '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
        { backgroundColor: 'var(--tv-cm-sel)' },
      '.cm-gutters': {
        backgroundColor: 'var(--tv-bg)',
        color: 'var(--tv-fg-muted)',
        border: 'none',
        fontFamily: MONO,
        fontSize: '0.86em',
      },
      '.cm-lineNumbers .cm-gutterElement': { padding: '0 8px 0 12px', minWidth: '2.2em' },
      // Fold markers stay faint until the pointer is over the gutters.
      '.cm-foldGutter .cm-gutterElement': { opacity: '0.35', transition: 'opacity 0.15s ease', cursor: 'pointer' },
      '.cm-gutters:hover .cm-foldGutter .cm-gutterElement': { opacity: '1' },
      '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: 'var(--tv-cm-active)' },
      '.cm-selectionMatch, .cm-searchMatch': { backgroundColor: 'var(--tv-accent-weak)' },
      '.cm-tooltip, .cm-panels': {
        backgroundColor: 'var(--tv-panel)',
        color: 'var(--tv-fg)',
        border: '1px solid var(--tv-border-strong)',
        borderRadius: 'var(--tv-radius-sm, 4px)',
      },
      '.cm-panels.cm-panels-top': { borderWidth: '0 0 1px', borderColor: 'var(--tv-border)', borderRadius: '0' },
      '.cm-panels.cm-panels-bottom': { borderWidth: '1px 0 0', borderColor: 'var(--tv-border)', borderRadius: '0' },
      '.cm-tooltip.cm-tooltip-autocomplete > ul': { fontFamily: MONO, maxHeight: '14em' },
      '.cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]': {
        backgroundColor: 'var(--tv-hover)',
        color: 'var(--tv-fg)',
      },
    },
    { dark },
  )
}

type Colours = Record<
  | 'comment' | 'fn' | 'keyword' | 'type' | 'literal' | 'string' | 'regexp' | 'name' | 'punct' | 'meta' | 'invalid',
  string
>

const LIGHT: Colours = {
  comment: '#6e7781',
  fn: '#8250df',
  keyword: '#cf222e',
  type: '#953800',
  literal: '#0550ae',
  string: '#0a3069',
  regexp: '#116329',
  name: '#24292f',
  punct: '#57606a',
  meta: '#57606a',
  invalid: '#82071e',
}

const DARK: Colours = {
  comment: '#8b949e',
  fn: '#d2a8ff',
  keyword: '#ff7b72',
  type: '#ffa657',
  literal: '#79c0ff',
  string: '#a5d6ff',
  regexp: '#7ee787',
  name: '#e6edf3',
  punct: '#8b949e',
  meta: '#8b949e',
  invalid: '#f85149',
}

function syntaxColours(c: Colours): HighlightStyle {
  return HighlightStyle.define([
    { tag: t.comment, color: c.comment, fontStyle: 'italic' },
    { tag: [t.name, t.variableName, t.labelName], color: c.name },
    {
      tag: [t.function(t.variableName), t.function(t.propertyName), t.function(t.definition(t.variableName))],
      color: c.fn,
    },
    { tag: [t.keyword, t.modifier, t.operatorKeyword, t.controlKeyword, t.moduleKeyword], color: c.keyword },
    { tag: [t.typeName, t.className, t.namespace, t.definition(t.typeName)], color: c.type },
    { tag: [t.number, t.bool, t.null, t.atom], color: c.literal },
    { tag: [t.string, t.character, t.attributeValue], color: c.string },
    { tag: [t.regexp, t.escape], color: c.regexp },
    { tag: [t.propertyName, t.attributeName, t.standard(t.name), t.standard(t.variableName)], color: c.literal },
    { tag: t.tagName, color: c.regexp },
    {
      tag: [t.operator, t.punctuation, t.separator, t.bracket, t.self, t.angleBracket],
      color: c.punct,
    },
    { tag: t.heading, color: c.literal, fontWeight: 'bold' },
    { tag: t.contentSeparator, color: c.keyword },
    { tag: t.link, color: c.string, textDecoration: 'underline' },
    { tag: t.meta, color: c.meta },
    { tag: t.invalid, color: c.invalid },
  ])
}

const LIGHT_THEME: Extension = [chrome(false), syntaxHighlighting(syntaxColours(LIGHT))]
const DARK_THEME: Extension = [chrome(true), syntaxHighlighting(syntaxColours(DARK))]

export function codeTheme(theme: string): Extension {
  return theme === 'dark' ? DARK_THEME : LIGHT_THEME
}
