// The Word builders, loaded on first use (the docx library is large).
export { htmlToDocx } from './htmlToDocx'
export { mdToDocxCommunity } from './mdToDocxCommunity'
