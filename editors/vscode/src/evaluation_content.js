'use strict';
// The text of the evaluation view and the server command behind it. Knows
// nothing of VS Code, so that its unit tests run in plain Node.

const scheme = 'quorvex-evaluation';

// The server's answer is `{"output": ...}`: the JSON, or the runtime error
// with its stack trace. A refused request shows its message instead.
function viewText(answer, failure) {
  if (failure !== undefined && failure !== null) {
    const message = failure instanceof Error || typeof failure.message === 'string' ? failure.message : String(failure);
    return `evaluation failed: ${message}\n`;
  }
  if (answer === null || typeof answer !== 'object' || typeof answer.output !== 'string') {
    return `evaluation failed: the server answered no output\n`;
  }
  return answer.output.endsWith('\n') ? answer.output : `${answer.output}\n`;
}

// The argument of the server's command: one string holding JSON.
function evaluateArguments(documentUri) {
  return [JSON.stringify({ textDocument: { uri: documentUri } })];
}

module.exports = { scheme, viewText, evaluateArguments };
