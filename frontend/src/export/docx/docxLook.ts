// What both Word builders write alike: the palette, the base font size, the largest picture width
// and the default paragraph and heading styles. Needs no page (the community builder runs in a
// worker).
import type { IRunStylePropertiesOptions } from 'docx'

// The palette both Word builders write.
export const COLOR = {
  text: '24292F',
  quote: '57606A',
  heading: '1F2937',
  inlineCode: 'F0F1F2',
  codeBlock: 'F6F8FA',
  bar: 'D0D7DE',
  rule: 'B0B7BD',
  tableOuter: '9AA4AD',
  tableInner: 'C9D1D9',
  header: 'EEF2F5',
}

const MAX_PICTURE_WIDTH = 554

export const baseSize = (fontSize: number | undefined): number => Math.min(24, Math.max(9, fontSize || 11))

// A picture's size in the Word file: at most 554 px wide, the height kept in proportion.
export function cappedSize(width: number, height: number): { width: number; height: number } {
  if (width > MAX_PICTURE_WIDTH) return { width: MAX_PICTURE_WIDTH, height: Math.max(1, Math.round((height * MAX_PICTURE_WIDTH) / width)) }
  return { width: Math.round(width), height: Math.round(height) }
}

// The default paragraph (6 pt after, 1.3 lines) and the six headings, u + 7 down to u points, in the
// document's run: the same in both Word builders.
export function defaultStyles(u: number, run: IRunStylePropertiesOptions) {
  const heading = (points: number) => ({
    run: { ...run, bold: true, size: points * 2, color: COLOR.heading },
    paragraph: { spacing: { before: 240, after: 120 }, keepNext: true },
  })
  return {
    document: { run, paragraph: { spacing: { after: 120, line: 312 } } },
    heading1: heading(u + 7),
    heading2: heading(u + 5),
    heading3: heading(u + 3),
    heading4: heading(u + 2),
    heading5: heading(u + 1),
    heading6: heading(u),
  }
}
