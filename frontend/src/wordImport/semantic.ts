// Word to rich text by the document's structure: mammoth maps Word styles to HTML elements,
// then the result keeps only plain document tags.
import mammoth from 'mammoth'
import { cleanImportedHtml, sanitizeImported } from './cleanImportedHtml'
import { newImageStats, PictureStore } from './images'
import { readDocx, type ImportResult, mammothInput, mammothWarnings, textLengthOfHtml } from './importCommon'

const STYLE_MAP = [
  "p[style-name='Quote'] => blockquote",
  "p[style-name='Intense Quote'] => blockquote",
  "r[style-name='Code'] => code",
  "p[style-name='Code'] => pre",
  // Documents written by our own Word export carry "#" headings as the style Title.
  "p[style-name='Title'] => h1:fresh",
]

export async function convertDocxSemantic(path: string): Promise<ImportResult> {
  const bytes = await readDocx(path)
  const pictures = new PictureStore(path, newImageStats())
  const result = await mammoth.convertToHtml(mammothInput(bytes), {
    styleMap: STYLE_MAP,
    convertImage: mammoth.images.imgElement(pictures.hook),
  })
  return {
    output: sanitizeImported(await pictures.resolve(cleanImportedHtml(result.value))),
    textLength: textLengthOfHtml(result.value),
    images: pictures.stats,
    warnings: mammothWarnings(result.messages),
  }
}
