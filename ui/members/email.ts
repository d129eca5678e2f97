// The HTML form rule for one e-mail address, so the form judges an address the same way
// the browser's own e-mail field does.
const VALID_EMAIL =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

/** Empty counts as valid: the e-mail is optional. */
export function isValidEmailOrEmpty(text: string): boolean {
  return text === "" || VALID_EMAIL.test(text);
}
