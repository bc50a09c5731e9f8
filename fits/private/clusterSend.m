function clusterSend(conn, message, timeout)
% Sends MESSAGE, a struct or an array, over the single connection CONN. An array of at most
% a slice goes as it is, in one psend: an evaluation's parameters and results go so, as
% serialising a struct costs the package several times more. In a larger message, an array
% larger than a slice follows the rest in slices, each sent once the receiver asks for it:
% no psend then leaves more than a slice unread at the other end, so none waits on a peer
% that stopped reading, and each wait for the peer ends within TIMEOUT seconds (error
% cluster:timeout).
  if (isnumeric(message) || islogical(message) || ischar(message)) && ...
     numel(message) <= clusterSliceElements(message)
    psend(message, conn);
    return;
  end
  [body, arrays, sliced] = clusterPack(message, {}, {}, struct('path', {}, 'class', {}, 'size', {}));
  % The list of slices only when there are any: psend takes long over an empty struct array.
  if isempty(sliced)
    psend({body}, conn);
  else
    psend({body, sliced}, conn);
  end
  for j = 1:numel(arrays)
    a = arrays{j};
    step = clusterSliceElements(a);
    for first = 1:step:numel(a)
      clusterAwait(conn, timeout);
      precv(conn);
      psend(a(first:min(first + step - 1, numel(a))), conn);
    end
  end
end

% Replaces every array of more than a slice by an empty one and lists it.
function [value, arrays, sliced] = clusterPack(value, path, arrays, sliced)
  if isstruct(value) && isscalar(value)
    for name = fieldnames(value)'
      [value.(name{1}), arrays, sliced] = clusterPack(value.(name{1}), [path, name], arrays, sliced);
    end
  elseif iscell(value)
    for k = 1:numel(value)
      [value{k}, arrays, sliced] = clusterPack(value{k}, [path, {k}], arrays, sliced);
    end
  elseif (isnumeric(value) || islogical(value)) && numel(value) > clusterSliceElements(value)
    arrays{end + 1} = value;
    sliced(end + 1) = struct('path', {path}, 'class', class(value), 'size', size(value));
    value = [];
  end
end
