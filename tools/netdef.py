"""Caffe2's NetDef message for Python, on any version of protobuf and without Caffe2 itself."""

import ast
import re

import numpy as np
from google.protobuf import descriptor_pb2, descriptor_pool, message_factory

from get_caffe2 import caffe2_root

CPU = 0
IDEEP = 5  # oneDNN


def load_schema():
    # Caffe2's generated module is too old for a current protobuf, but the schema in it is not.
    generated = (caffe2_root() / "caffe2_pb2.py").read_text()
    literal = re.search(r"serialized_pb=(b'.*')", generated).group(1)
    schema = descriptor_pb2.FileDescriptorProto.FromString(ast.literal_eval(literal))

    # Caffe2 reads packed floats too. They are a fifth smaller and parse in one block.
    (argument,) = (message for message in schema.message_type if message.name == "Argument")
    (floats,) = (field for field in argument.field if field.name == "floats")
    floats.options.packed = True

    pool = descriptor_pool.DescriptorPool()
    pool.Add(schema)
    return pool.FindFileByName(schema.name)


def message_class(descriptor):
    if hasattr(message_factory, "GetMessageClass"):
        return message_factory.GetMessageClass(descriptor)
    return message_factory.MessageFactory().GetPrototype(descriptor)  # Python 3.6's protobuf


# All are held: Python 3.7's protobuf frees the classes of nested messages while they are in use.
MESSAGES = {name: message_class(kind) for name, kind in load_schema().message_types_by_name.items()}
NetDef = MESSAGES["NetDef"]


def add_op(net, kind, inputs, outputs, device=CPU, **arguments):
    """Appends an operator. Each argument is an int, a tuple of ints or an array of floats."""
    op = net.op.add(type=kind, input=inputs, output=outputs)
    if device != CPU:
        op.device_option.device_type = device
    for name, value in sorted(arguments.items()):
        if isinstance(value, np.ndarray):
            op.arg.add(name=name, floats=value.ravel().tolist())
        elif isinstance(value, tuple):
            op.arg.add(name=name, ints=value)
        else:
            op.arg.add(name=name, i=value)


def write_networks(folder, init_net, predict_net):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "init_net.pb").write_bytes(init_net.SerializeToString())
    (folder / "predict_net.pb").write_bytes(predict_net.SerializeToString())
