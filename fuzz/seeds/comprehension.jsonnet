/* block
 * comment
 */
local arr = [1, 2, 3];
{
  [k]: arr[1:2:1] for k in ["a", "b"]
}
