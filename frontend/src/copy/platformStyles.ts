// The inline styles the two publishing targets keep, by tag.

export type CopyTarget = 'wechat' | 'zhihu'

const MONO = 'font-family:"SFMono-Regular",Consolas,"Liberation Mono",Menlo,monospace;'

export interface TargetStyles {
  tags: Record<string, string>
  inlineCode: string
  codeInPre: string
  pInBlockquote: string
  pInLi: string
}

const WECHAT: TargetStyles = {
  tags: {
    p: 'margin:0 0 16px;font-size:16px;line-height:1.75;color:#3f3f3f;',
    h1: 'margin:32px 0 16px;padding-bottom:8px;border-bottom:1px solid #ececec;font-size:22px;line-height:1.4;font-weight:700;color:#1a1a1a;',
    h2: 'margin:28px 0 14px;padding-left:10px;border-left:4px solid #2f7fd0;font-size:19px;line-height:1.45;font-weight:700;color:#1a1a1a;',
    h3: 'margin:24px 0 12px;font-size:17px;line-height:1.5;font-weight:700;color:#2f7fd0;',
    h4: 'margin:20px 0 10px;font-size:16px;line-height:1.6;font-weight:700;color:#1a1a1a;',
    h5: 'margin:18px 0 8px;font-size:16px;line-height:1.6;font-weight:700;color:#3f3f3f;',
    h6: 'margin:16px 0 8px;font-size:15px;line-height:1.6;font-weight:700;color:#5c6675;',
    strong: 'font-weight:700;color:#1a1a1a;',
    em: 'font-style:italic;',
    del: 'text-decoration:line-through;color:#8a94a3;',
    s: 'text-decoration:line-through;color:#8a94a3;',
    a: 'color:#2f7fd0;text-decoration:none;border-bottom:1px solid rgba(47,127,208,.35);',
    blockquote:
      'margin:16px 0;padding:12px 16px;background:#f7f8fa;border-left:3px solid #cfd8e3;font-size:15px;line-height:1.75;color:#5c6675;text-indent:0;',
    ul: 'margin:0 0 16px;padding-left:24px;list-style-type:disc;',
    ol: 'margin:0 0 16px;padding-left:24px;list-style-type:decimal;',
    li: 'margin:6px 0;font-size:16px;line-height:1.75;color:#3f3f3f;',
    pre: 'margin:0 0 16px;padding:14px 16px;background:#f6f8fa;border-radius:6px;overflow-x:auto;font-size:13px;line-height:1.6;',
    table: 'width:100%;margin:0 0 16px;border-collapse:collapse;font-size:15px;',
    th: 'padding:8px 10px;border:1px solid #dfe3e8;background:#f7f8fa;font-weight:700;text-align:left;',
    td: 'padding:8px 10px;border:1px solid #dfe3e8;',
    img: 'display:block;max-width:100%;height:auto;margin:16px auto;border-radius:4px;',
    figure: 'margin:0;',
    hr: 'margin:28px 0;border:none;border-top:1px solid #e6e8eb;',
  },
  inlineCode: MONO + 'padding:2px 5px;background:#f2f3f5;border-radius:3px;font-size:13px;color:#1f2329;',
  codeInPre: MONO + 'padding:0;background:transparent;font-size:13px;line-height:1.6;color:#24292f;white-space:pre;',
  pInBlockquote: 'margin:0;font-size:15px;line-height:1.75;color:#5c6675;',
  pInLi: 'margin:0;font-size:16px;line-height:1.75;color:#3f3f3f;',
}

const ZHIHU: TargetStyles = {
  tags: {
    p: 'margin:0 0 16px;font-size:16px;line-height:1.75;',
    h1: 'margin:32px 0 16px;font-size:24px;line-height:1.4;font-weight:700;',
    h2: 'margin:28px 0 14px;font-size:20px;line-height:1.45;font-weight:700;',
    h3: 'margin:24px 0 12px;font-size:17px;line-height:1.5;font-weight:700;',
    h4: 'margin:20px 0 10px;font-size:16px;line-height:1.6;font-weight:700;',
    h5: 'margin:18px 0 8px;font-size:15px;line-height:1.6;font-weight:700;',
    h6: 'margin:16px 0 8px;font-size:15px;line-height:1.6;font-weight:600;',
    strong: 'font-weight:700;',
    em: 'font-style:italic;',
    del: 'text-decoration:line-through;opacity:.65;',
    s: 'text-decoration:line-through;opacity:.65;',
    a: 'text-decoration:underline;',
    blockquote: 'margin:16px 0;padding:8px 16px;border-left:3px solid rgba(127,127,127,.45);font-size:15px;line-height:1.75;',
    ul: WECHAT.tags.ul,
    ol: WECHAT.tags.ol,
    li: 'margin:6px 0;font-size:16px;line-height:1.75;',
    table: WECHAT.tags.table,
    th: 'padding:8px 10px;border:1px solid rgba(127,127,127,.3);background:rgba(127,127,127,.06);font-weight:700;text-align:left;',
    td: 'padding:8px 10px;border:1px solid rgba(127,127,127,.3);',
    img: 'display:block;max-width:100%;height:auto;margin:16px auto;',
    figure: 'margin:0;',
    hr: 'margin:28px 0;border:none;border-top:1px solid rgba(127,127,127,.3);',
  },
  inlineCode: MONO + 'padding:2px 5px;background:rgba(127,127,127,.12);border-radius:3px;font-size:13px;',
  codeInPre: MONO + 'padding:0;background:transparent;font-size:13px;line-height:1.6;white-space:pre;',
  pInBlockquote: 'margin:0;font-size:15px;line-height:1.75;',
  pInLi: 'margin:0;font-size:16px;line-height:1.75;',
}

export const TARGET_STYLES: Record<CopyTarget, TargetStyles> = { wechat: WECHAT, zhihu: ZHIHU }

export const PLACEHOLDER_STYLE =
  'display:block;margin:0 0 16px;padding:6px 10px;background:#f7f8fa;border:1px dashed #d5dbe3;border-radius:4px;font-size:13px;color:#8a94a3;'
export const MATH_BLOCK_STYLE = 'margin:0 0 16px;text-align:center;'

export const WECHAT_CODE_SECTION_STYLE =
  'margin:0 0 16px;padding:14px 16px;background:#f6f8fa;border-radius:6px;overflow-x:auto;word-break:break-all;text-indent:0;'
export const WECHAT_CODE_TEXT_STYLE = MONO + 'font-size:13px;line-height:1.6;color:#24292f;white-space:pre-wrap;'
export const WECHAT_TABLE_WRAPPER_STYLE = 'margin:0;padding:0;overflow-x:auto;text-indent:0;'
export const WECHAT_ROOT_STYLE = [
  'font-size:16px',
  'line-height:1.75',
  'letter-spacing:.4px',
  'color:#3f3f3f',
  'font-family:-apple-system,BlinkMacSystemFont,"Helvetica Neue","PingFang SC","Microsoft YaHei",sans-serif',
  'word-break:break-word',
].join(';')

export function wechatListItemStyle(depth: number, marker: boolean): string {
  return `margin:6px 0;padding-left:${(depth + 1) * 24}px;text-indent:${marker ? '-1.1em' : '0'};font-size:16px;line-height:1.75;color:#3f3f3f;`
}

// Code-block language tags the zhihu editor knows under another name.
const ZHIHU_ALIASES: Record<string, string> = {
  js: 'javascript',
  jsx: 'javascript',
  mjs: 'javascript',
  cjs: 'javascript',
  ts: 'typescript',
  py: 'python',
  rb: 'ruby',
  sh: 'bash',
  shell: 'bash',
  zsh: 'bash',
  yml: 'yaml',
  md: 'markdown',
  'c#': 'csharp',
  cs: 'csharp',
  'c++': 'cpp',
  h: 'cpp',
  golang: 'go',
  kt: 'kotlin',
  rs: 'rust',
  txt: 'text',
  plain: 'text',
  plaintext: 'text',
}

export function zhihuLanguage(lang: string): string {
  const lower = lang.toLowerCase()
  return ZHIHU_ALIASES[lower] ?? lang
}
